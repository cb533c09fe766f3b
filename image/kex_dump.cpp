/*
 * Prints a native image's header as readable text. KEXdumpImage lets the library print its general
 * part first and then passes on the header held in memory, so nothing is read from the file again.
 */
#include "image/kex_image.h"

int KEXdumpHeader(const KEXHeader* header, FILE* out) {
  char label[kex_at::labelSize];
  // One byte more than the field, so that a date filling all 26 bytes prints whole; the other two
  // texts lose their last character when the field is full.
  char date[kex_at::dateSize + 1];
  char cmapName[kex_at::cmapnameSize];
  getKexText(header, kex_at::label, sizeof label, label);
  getKexText(header, kex_at::date, sizeof date, date);
  getKexText(header, kex_at::cmapname, sizeof cmapName, cmapName);
  std::fprintf(out, "\n");
  std::fprintf(out, "    magic     %10lx   version   %10d\n", static_cast<unsigned long>(kexMagic(header)),
               kexVersion(header));
  std::fprintf(out, "\n");
  std::fprintf(out, "    label     '%s'\n", label);
  std::fprintf(out, "    date      '%s'\n", date);
  std::fprintf(out, "\n");
  std::fprintf(out, "    format    %10d  '%s'\n", kexFormat(header), KEXputAscFormat(kexFormat(header)));
  std::fprintf(out, "\n");
  std::fprintf(out, "    width     %10d   height    %10d\n", kexWidth(header), kexHeight(header));
  std::fprintf(out, "    xoffset   %10d   yoffset   %10d\n", kexXOffset(header), kexYOffset(header));
  // cmapptr goes through uint32_t to stop sign extension where long has 64 bits: -1 prints as
  // ffffffff, not as sixteen f digits.
  std::fprintf(out, "    cmaplen   %10ld   cmapptr   %10lx\n", static_cast<long>(kexCMapLen(header)),
               static_cast<unsigned long>(static_cast<uint32_t>(kexCMapPtr(header))));
  std::fprintf(out, "    cmapname  '%s'\n", cmapName);
  std::fprintf(out, "\n");
  return 0;
}

int KEXdumpImage(Image* image, FILE* out) {
  dumpImage(image, out);
  return KEXdumpHeader(asKEX(image)->header, out);
}
