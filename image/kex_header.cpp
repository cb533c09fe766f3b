/*
 * Makes, reads and writes the 1024-byte header block that opens a native image file, and copies
 * text to and from its fixed-size fields. In memory the block is kept little-endian. Reading finds
 * the file's byte order and records it in the image's swapped flag, which writing then follows.
 */
#include <cstring>

#include "image/kex_image.h"
#include "image/kex_io.h"
#include "runtime/error.h"
#include "runtime/memory.h"

KEXHeader* KEXnewHeader() {
  auto* header = static_cast<KEXHeader*>(getBytes(sizeof(KEXHeader)));
  std::memset(header->bytes, 0, sizeof header->bytes);
  le::storeU32(header->bytes, kex_at::magic, kKexMagic);
  le::storeI16(header->bytes, kex_at::version, kKexVersion);
  return header;
}

void KEXfreeHeader(KEXHeader* header) { freeBytes(header); }

void getKexText(const KEXHeader* h, size_t at, size_t size, char* out) {
  size_t len = strnlen(reinterpret_cast<const char*>(h->bytes + at), size - 1);
  std::memcpy(out, h->bytes + at, len);
  out[len] = '\0';
}

void setKexText(KEXHeader* h, size_t at, size_t size, const char* text) {
  // The whole field is cleared first, so that no tail of a longer old text stays behind the new
  // one.
  std::memset(h->bytes + at, 0, size);
  size_t len = text != nullptr ? strnlen(text, size - 1) : 0;
  std::memcpy(h->bytes + at, text, len);
}

int KEXgetHeader(KEXImage* image) {
  KEXHeader* header = image->header;
  if (!seekTo(image->fd, 0)) {
    Error("KEXgetHeader: Error seek\n");
    return 1;
  }
  if (readUpTo(image->fd, header->bytes, sizeof header->bytes) != kKexHeaderBytes) {
    Error("KEXgetHeader: Error reading header\n");
    return 1;
  }
  image->swapped = 0;
  // The magic 0xE880 stored in the other byte order loads as 0x80E80000.
  if (__builtin_bswap32(kexMagic(header)) == kKexMagic) {
    KEXswapHeader(header);
    image->swapped = 1;
  }
  if (kexMagic(header) != kKexMagic) {
    Error("KEXgetHeader: Error bad magic number %08lx - %08lx\n",
          static_cast<unsigned long>(kexMagic(header)), static_cast<unsigned long>(kKexMagic));
    return 1;
  }
  // A colour map needs no picture size. Sizes are signed 16-bit, so a stored 40000 reads as -25536
  // and is refused.
  if (kexFormat(header) != KEXIMG_COLORMAP && (kexHeight(header) <= 0 || kexWidth(header) <= 0)) {
    Error("KEXgetHeader: Error bad image size (%d) (%d)\n", kexHeight(header), kexWidth(header));
    return 1;
  }
  return 0;
}

int KEXputHeader(KEXImage* image) {
  // On a pipe or device the header is the first thing written.
  if (!image->sequential && !seekTo(image->fd, 0)) {
    Error("KEXputHeader: Error seek\n");
    return 1;
  }
  if (image->swapped) KEXswapHeader(image->header);
  bool written = writeAll(image->fd, image->header->bytes, sizeof image->header->bytes);
  // Swapped back before the result is checked, so that a failed write also leaves the block
  // little-endian.
  if (image->swapped) KEXswapHeader(image->header);
  if (!written) {
    Error("KEXputHeader: Error writing header\n");
    return 1;
  }
  return 0;
}
