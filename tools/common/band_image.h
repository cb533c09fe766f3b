#pragma once
#include <cstdint>
#include <string>

#include "tools/common/band_split.h"

struct Image;

// A native image written row by row as the renderer's disk sink writes it:
// each row as its longest runs of one colour, no run reaching into the next
// row. The same pixels therefore give the same bytes, whichever program
// writes them.
struct NativeWriter {
  Image* image = nullptr;
  int32_t width = 0;
};
// title as titleImage takes it ("" for the renderer's own); date null for
// the time now. 0, or 1 after a message naming program.
int openNativeWriter(NativeWriter* w, const char* program, const std::string& path, int32_t width, int32_t height,
                     const char* title, int32_t yoff, const char* date);
int writeNativeRow(NativeWriter* w, const char* program, const uint8_t* rgba);
// Completes the file; 0, or 1 after a message.
int finishNativeWriter(NativeWriter* w, const char* program);
void freeNativeWriter(NativeWriter* w);

// One band file opened for reading: what its title and header say.
struct BandFile {
  Image* image = nullptr;
  std::string path;
  int32_t band = 0, bands = 0, width = 0, height = 0;  // height of the whole picture
  uint64_t render = 0, sum = 0;                          // as its title says
  BandRows rows;
  std::string date;
  uint64_t hash = kHashStart;  // of the rows read so far
  int32_t rowsRead = 0;
};
// What the band readers return after a message, tavelle-stitch's exit
// codes for them.
inline constexpr int kBandUnreadable = 2;  // missing, unreadable, damaged or cut short
inline constexpr int kBandNotABand = 3;    // its header and title disagree
// Opens path and checks that it is a band file whose header agrees with its
// title. 0, kBandUnreadable or kBandNotABand after a message naming program.
int openBandFile(const char* program, const std::string& path, BandFile* band);
// The next row of the band, width pixels; 0, or kBandUnreadable after a
// message. After the last row the band's pixels are checked against the sum
// its title carries: kBandUnreadable after a message when they differ.
int readBandRow(BandFile* band, const char* program, uint8_t* rgba);
void closeBandFile(BandFile* band);
