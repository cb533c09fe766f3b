#pragma once
#include <cstdint>
#include <string>

// Band i of n of a picture of height rows: rows [y0, y1), the first bands
// one row shorter when height does not divide evenly. Every row lies in
// exactly one band.
struct BandRows {
  int32_t y0 = 0, y1 = 0;
};
BandRows bandRows(int32_t band, int32_t bands, int32_t height);

// The title a band file carries: it names the band and the frame it is
// part of, so that a band of another frame or split is recognised.
std::string bandTitle(int32_t band, int32_t bands, int32_t width, int32_t height);
// Reads bandTitle back; false when the text is not a band title.
bool parseBandTitle(const char* title, int32_t* band, int32_t* bands, int32_t* width, int32_t* height);
