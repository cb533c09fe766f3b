#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "image/image.h"
#include "image/mip_table.h"
#include "scene/stream_bytes.h"

// Stored format codes of the native image file.
inline constexpr int32_t KEXIMG_UNDEFINED = -1;
inline constexpr int32_t KEXIMG_RGBA8PIX = 2;
inline constexpr int32_t KEXIMG_6LHRUN = 11;
inline constexpr int32_t KEXIMG_2RUN = 12;
inline constexpr int32_t KEXIMG_2RUNMAP = 13;
inline constexpr int32_t KEXIMG_COLORMAP = 20;
inline constexpr int32_t KEXIMG_TXRMAP = 21;
inline constexpr int32_t KEXIMG_MIPMAP = 22;
inline constexpr int32_t KEXIMG_ONEDRGBA8 = 23;
inline constexpr int32_t KEXIMG_ONEDBYTE = 24;
inline constexpr int32_t KEXIMG_MIPMAP_R_TXTR_ONLY = 27;

inline constexpr uint32_t kKexMagic = 0xE880;
inline constexpr int16_t kKexVersion = 2;
inline constexpr int32_t kKexHeaderBytes = 1024;
inline constexpr int32_t kKexCMapEntries = 512;
inline constexpr int32_t kKexCMapBytes = kKexCMapEntries * 4;
inline constexpr int32_t kKexStreamItems = 256;

// File offsets of the sections.
inline constexpr int32_t kKexTablesAt = 0x400;     // colour map or mip table
inline constexpr int32_t kKexMapDataAt = 0xC00;    // pixels after a colour map
inline constexpr int32_t kKexMipDataAt = 0x484;    // pixels after a mip table

// Header fields, at their offsets; the block is kept little-endian.
namespace kex_at {
constexpr size_t magic = 0x000, version = 0x004, label = 0x006, date = 0x086, height = 0x0A0,
                 width = 0x0A2, format = 0x0A8, reserved32 = 0x0AC, reserved16 = 0x0B0,
                 xoffset = 0x0B2, yoffset = 0x0B4, cmaplen = 0x0B6, cmapptr = 0x0BA,
                 cmapname = 0x0BE, reservedText = 0x2FE;
constexpr size_t labelSize = 128, dateSize = 26, cmapnameSize = 576, reservedTextSize = 258;
}  // namespace kex_at

struct KEXHeader {
  uint8_t bytes[kKexHeaderBytes];
};

inline uint32_t kexMagic(const KEXHeader* h) { return le::loadU32(h->bytes, kex_at::magic); }
inline int16_t kexVersion(const KEXHeader* h) { return le::loadI16(h->bytes, kex_at::version); }
inline int16_t kexHeight(const KEXHeader* h) { return le::loadI16(h->bytes, kex_at::height); }
inline int16_t kexWidth(const KEXHeader* h) { return le::loadI16(h->bytes, kex_at::width); }
inline int16_t kexFormat(const KEXHeader* h) { return le::loadI16(h->bytes, kex_at::format); }
inline int16_t kexXOffset(const KEXHeader* h) { return le::loadI16(h->bytes, kex_at::xoffset); }
inline int16_t kexYOffset(const KEXHeader* h) { return le::loadI16(h->bytes, kex_at::yoffset); }
inline int32_t kexCMapLen(const KEXHeader* h) { return le::loadI32(h->bytes, kex_at::cmaplen); }
inline int32_t kexCMapPtr(const KEXHeader* h) { return le::loadI32(h->bytes, kex_at::cmapptr); }
inline void setKexHeight(KEXHeader* h, int16_t v) { le::storeI16(h->bytes, kex_at::height, v); }
inline void setKexWidth(KEXHeader* h, int16_t v) { le::storeI16(h->bytes, kex_at::width, v); }
inline void setKexFormat(KEXHeader* h, int16_t v) { le::storeI16(h->bytes, kex_at::format, v); }
inline void setKexXOffset(KEXHeader* h, int16_t v) { le::storeI16(h->bytes, kex_at::xoffset, v); }
inline void setKexYOffset(KEXHeader* h, int16_t v) { le::storeI16(h->bytes, kex_at::yoffset, v); }
inline void setKexCMapLen(KEXHeader* h, int32_t v) { le::storeI32(h->bytes, kex_at::cmaplen, v); }
inline void setKexCMapPtr(KEXHeader* h, int32_t v) { le::storeI32(h->bytes, kex_at::cmapptr, v); }

// A text field as a C string: at most size - 1 characters (a full field
// without its terminator is cut), written into out[size].
void getKexText(const KEXHeader* h, size_t at, size_t size, char* out);
// Stores text into a field of size bytes: at most size - 1 characters, the
// rest of the field zero.
void setKexText(KEXHeader* h, size_t at, size_t size, const char* text);

struct KEXImage : Image {
  KEXHeader* header;  // owned
  int32_t cmapLen;    // valid colour-map entries
  int32_t cmapRow;    // next entry handed out when a colour map is read as rows
  uint8_t* cmap;      // owned, kKexCMapEntries entries r, g, b, a
  int32_t nested;     // opened as another image's colour-map file
  int32_t finished;   // the written file has been completed
  // Written to a pipe or device: the header goes first, once, and the
  // pixels follow it without a seek.
  int32_t sequential;
  int32_t prepared;  // prepWriteImage has written the header
};

inline KEXImage* asKEX(Image* image) { return static_cast<KEXImage*>(image); }
inline int32_t kexStored(const KEXImage* image) { return kexFormat(image->header); }

// The native kind, full and reduced.
extern const ImageMethods kKEXMethods;
extern const ImageMethods kKEXRenderMethods;
KEXImage* KEXnewImage(const ImageMethods* methods = &kKEXMethods);
void KEXfreeImage(Object* image);
int KEXflushImage(KEXImage* image);
// Completes a written file now (flush, header, tables) so that a failure can
// be seen; release then only closes. 0 or 1; later calls do nothing.
int KEXfinishImage(Image* image);

int KEXopenImage(Image* image, const char* name, int flags);
int KEXpathOpenImage(Image* image, const char* pathVar, const char* name, int flags);
int KEXcreatImage(Image* image, const char* name, int flags, int32_t format);
int KEXprepReadImage(Image* image, int32_t level);
int KEXprepWriteImage(Image* image, int32_t level);

int KEXfstrm2rgba8(Image* image, int32_t n, uint8_t* rgba8);
int KEXfstrm2sbrun(Image* image, int32_t n, SbRun* runs);
int KEXfstrm2tbrun(Image* image, int32_t n, TbRun* runs);
int KEXrgba82fstrm(Image* image, int32_t n, const uint8_t* rgba8);
int KEXsbrun2fstrm(Image* image, int32_t m, SbRun* runs);
int KEXtbrun2fstrm(Image* image, int32_t m, const TbRun* runs);

int KEXdumpImage(Image* image, FILE* out);
int KEXdumpHeader(const KEXHeader* header, FILE* out);
// 1 when an answer was refused (a number its field cannot hold): the other
// answers are taken, and the caller must not write the header.
int KEXchagImage(Image* image);

KEXHeader* KEXnewHeader();
void KEXfreeHeader(KEXHeader* header);
int KEXgetHeader(KEXImage* image);
int KEXputHeader(KEXImage* image);
void KEXswapHeader(KEXHeader* header);

uint8_t* KEXnewCMap();
void KEXfreeCMap(uint8_t* cmap);
int KEXgetCMap(KEXImage* image);
int KEXputCMap(KEXImage* image);
void KEXswapCMap(uint8_t* cmap);

int KEXgetMipTable(KEXImage* image);
int KEXputMipTable(KEXImage* image);
void KEXswapMipTable(MipTable* table);

void KEXshortswap(uint8_t* field);
void KEXlongswap(uint8_t* field);

const char* KEXputAscFormat(int32_t storedCode);
const char* KEXputNoFormat(int32_t storedCode);  // the renderer's naming: ""
int32_t KEX2IMGformat(int32_t storedCode);
int32_t IMG2KEXformat(int32_t libraryCode);
// Bytes per stored item, 0 for a format the library cannot read or write.
int32_t KEXitemSize(int32_t storedCode);

// The name a native image's messages give a stored code.
inline const char* kexFormatName(const Image* image, int32_t storedCode) {
  return image->mth->formatName(storedCode);
}
