#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// The 252-colour palette: six red and blue levels, seven green levels.
inline constexpr uint8_t kL6[6] = {0, 52, 104, 152, 204, 255};
inline constexpr uint8_t kL7[7] = {0, 44, 84, 128, 172, 212, 255};

// The 3-3-2 palette's component levels.
inline constexpr uint8_t kR8[8] = {0, 63, 95, 127, 159, 191, 223, 255};
inline constexpr uint8_t kR4[4] = {0, 127, 191, 255};

// Upper level U(v): the level whose interval [L(U-1), L(U)) holds v, the last
// interval closed at 255.
template <std::size_t N>
constexpr std::array<uint8_t, 256> upperLevels(const uint8_t (&levels)[N]) {
  std::array<uint8_t, 256> u{};
  for (int v = 0; v < 256; ++v) {
    uint8_t level = N - 1;
    for (std::size_t i = 1; i < N; ++i) {
      if (v < levels[i]) {
        level = static_cast<uint8_t>(i);
        break;
      }
    }
    u[v] = level;
  }
  return u;
}
inline constexpr std::array<uint8_t, 256> kU6 = upperLevels(kL6);
inline constexpr std::array<uint8_t, 256> kU7 = upperLevels(kL7);
static_assert(kU6[0] == 1 && kU6[51] == 1 && kU6[52] == 2 && kU6[203] == 4 && kU6[204] == 5 &&
              kU6[255] == 5);
static_assert(kU7[43] == 1 && kU7[44] == 2 && kU7[211] == 5 && kU7[212] == 6 && kU7[255] == 6);

// Position inside an interval on a 0..64 scale: floor(d * 64 / width).
template <int Width>
constexpr std::array<uint8_t, Width + 1> remainderScale() {
  std::array<uint8_t, Width + 1> s{};
  for (int d = 0; d <= Width; ++d) s[d] = static_cast<uint8_t>(d * 64 / Width);
  return s;
}
inline constexpr std::array<uint8_t, 53> kS6 = remainderScale<52>();
inline constexpr std::array<uint8_t, 45> kS7 = remainderScale<44>();
static_assert(kS6[26] == 32 && kS7[44] == 64);

inline constexpr uint8_t kDitherMatrix[8][8] = {
    {0, 48, 12, 60, 3, 51, 15, 63},  {32, 16, 44, 28, 35, 19, 47, 31},
    {8, 56, 4, 52, 11, 59, 7, 55},   {40, 24, 36, 20, 43, 27, 39, 23},
    {2, 50, 14, 62, 1, 49, 13, 61},  {34, 18, 46, 30, 33, 17, 45, 29},
    {10, 58, 6, 54, 9, 57, 5, 53},   {42, 26, 38, 22, 41, 25, 37, 21}};
