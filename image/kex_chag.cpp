#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "image/kex_image.h"
#include "runtime/error.h"

namespace {
constexpr size_t kAnswerChars = 127;

// One line from standard input without its line end, at most 127
// characters kept; the rest of a longer line is read and dropped.
void readAnswer(char (&answer)[kAnswerChars + 1]) {
  std::fflush(stdout);
  size_t len = 0;
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') {
    if (len < kAnswerChars) answer[len++] = static_cast<char>(c);
  }
  if (len > 0 && answer[len - 1] == '\r') --len;
  answer[len] = '\0';
}

// The number at the start of the answer, as "%d" reads it; false when none.
// strtoll holds a longer number at its range's end, which no header field
// holds either.
bool answerNumber(const char* answer, long long* value) {
  char* end = nullptr;
  *value = std::strtoll(answer, &end, 10);
  return end != answer;
}

void askText(KEXHeader* h, size_t at, size_t size) {
  char answer[kAnswerChars + 1];
  readAnswer(answer);
  if (answer[0] != '\0') setKexText(h, at, size < kAnswerChars + 1 ? size : kAnswerChars + 1, answer);
}

// A number field of `bytes` bytes at `at`. A number the field cannot hold
// is refused rather than wrapped: the field keeps its value and false is
// returned, so that the caller can leave the file as it was.
bool askNumber(KEXHeader* h, const char* prompt, const char* name, size_t at, int bytes) {
  std::printf(prompt, bytes == 2 ? int32_t{le::loadI16(h->bytes, at)} : le::loadI32(h->bytes, at));
  char answer[kAnswerChars + 1];
  readAnswer(answer);
  long long v;
  if (!answerNumber(answer, &v)) return true;
  const long long lo = bytes == 2 ? INT16_MIN : INT32_MIN, hi = bytes == 2 ? INT16_MAX : INT32_MAX;
  if (v < lo || v > hi) {
    Error("KEXchagImage: %s '%s' does not fit its field (%lld to %lld)\n", name, answer, lo, hi);
    return false;
  }
  if (bytes == 2) {
    le::storeI16(h->bytes, at, static_cast<int16_t>(v));
  } else {
    le::storeI32(h->bytes, at, static_cast<int32_t>(v));
  }
  return true;
}
}  // namespace

int KEXchagImage(Image* image) {
  KEXHeader* h = asKEX(image)->header;
  char text[kex_at::cmapnameSize];
  getKexText(h, kex_at::label, kex_at::labelSize, text);
  std::printf("Enter label (end with CR)\n[ %s ]\n", text);
  askText(h, kex_at::label, kex_at::labelSize);
  bool ok = askNumber(h, "Enter image X size [ %10d ]  ", "X size", kex_at::width, 2);
  ok &= askNumber(h, "Enter image Y size [ %10d ]  ", "Y size", kex_at::height, 2);
  ok &= askNumber(h, "Enter X offset     [ %10d ]  ", "X offset", kex_at::xoffset, 2);
  ok &= askNumber(h, "Enter Y offset     [ %10d ]  ", "Y offset", kex_at::yoffset, 2);
  std::printf("Legal formats \n");
  std::printf(" %2d character  r g b a\n", KEXIMG_RGBA8PIX);
  std::printf(" %2d 6-byte run r g b a lo hi\n", KEXIMG_6LHRUN);
  std::printf(" %2d 2-byte run (len<<9) | cmapentry\n", KEXIMG_2RUN);
  std::printf(" %2d 2-byte run (len<<9) | cmapentry and Maps \n", KEXIMG_2RUNMAP);
  std::printf(" %2d color map \n", KEXIMG_COLORMAP);
  std::printf(" %2d texture map \n", KEXIMG_TXRMAP);
  std::printf(" %2d mip map \n", KEXIMG_MIPMAP);
  std::printf(" %2d 1D-rgba8 \n", KEXIMG_ONEDRGBA8);
  std::printf(" %2d 1D-byte \n", KEXIMG_ONEDBYTE);
  ok &= askNumber(h, "Enter format       [ %10d ]  ", "format", kex_at::format, 2);
  ok &= askNumber(h, "Enter cmaplen      [ %10d ]  ", "cmaplen", kex_at::cmaplen, 4);
  ok &= askNumber(h, "Enter cmapptr      [ %10d ]  ", "cmapptr", kex_at::cmapptr, 4);
  getKexText(h, kex_at::cmapname, sizeof text, text);
  std::printf("Enter cmapname     [ %s ]  ", text);
  askText(h, kex_at::cmapname, kex_at::cmapnameSize);
  return ok ? 0 : 1;
}
