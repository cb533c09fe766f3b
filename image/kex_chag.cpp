#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "image/kex_image.h"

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
bool answerNumber(const char* answer, int32_t* value) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(answer, &end, 10);
  if (end == answer) return false;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  *value = static_cast<int32_t>(v);
  return true;
}

void askText(KEXHeader* h, size_t at, size_t size) {
  char answer[kAnswerChars + 1];
  readAnswer(answer);
  if (answer[0] != '\0') setKexText(h, at, size < kAnswerChars + 1 ? size : kAnswerChars + 1, answer);
}

void askShort(KEXHeader* h, const char* prompt, size_t at) {
  std::printf(prompt, le::loadI16(h->bytes, at));
  char answer[kAnswerChars + 1];
  readAnswer(answer);
  int32_t v;
  if (answerNumber(answer, &v)) le::storeI16(h->bytes, at, static_cast<int16_t>(v));
}

void askLong(KEXHeader* h, const char* prompt, size_t at) {
  std::printf(prompt, le::loadI32(h->bytes, at));
  char answer[kAnswerChars + 1];
  readAnswer(answer);
  int32_t v;
  if (answerNumber(answer, &v)) le::storeI32(h->bytes, at, v);
}
}  // namespace

int KEXchagImage(Image* image) {
  KEXHeader* h = asKEX(image)->header;
  char text[kex_at::cmapnameSize];
  getKexText(h, kex_at::label, kex_at::labelSize, text);
  std::printf("Enter label (end with CR)\n[ %s ]\n", text);
  askText(h, kex_at::label, kex_at::labelSize);
  askShort(h, "Enter image X size [ %10d ]  ", kex_at::width);
  askShort(h, "Enter image Y size [ %10d ]  ", kex_at::height);
  askShort(h, "Enter X offset     [ %10d ]  ", kex_at::xoffset);
  askShort(h, "Enter Y offset     [ %10d ]  ", kex_at::yoffset);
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
  askShort(h, "Enter format       [ %10d ]  ", kex_at::format);
  askLong(h, "Enter cmaplen      [ %10d ]  ", kex_at::cmaplen);
  askLong(h, "Enter cmapptr      [ %10d ]  ", kex_at::cmapptr);
  getKexText(h, kex_at::cmapname, sizeof text, text);
  std::printf("Enter cmapname     [ %s ]  ", text);
  askText(h, kex_at::cmapname, kex_at::cmapnameSize);
  return 0;
}
