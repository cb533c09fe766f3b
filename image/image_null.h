#pragma once
#include "image/image.h"
#include "runtime/error.h"

// The placeholder for a slot a kind does not provide, one per signature: it
// reports, then reads as success.
template <class... Args>
int imageNullRtn(Image*, Args...) {
  Error("ImageNullRtn: Function not defined\n");
  return 0;
}

// The types must match the slot's signature in ImageMethods exactly, because function pointers of
// different types do not convert.
inline constexpr auto kNullOpen = imageNullRtn<const char*, int>;
inline constexpr auto kNullPathOpen = imageNullRtn<const char*, const char*, int>;
inline constexpr auto kNullCreat = imageNullRtn<const char*, int, int32_t>;
inline constexpr auto kNullPrep = imageNullRtn<int32_t>;
inline constexpr auto kNullToRgba8 = imageNullRtn<int32_t, uint8_t*>;
inline constexpr auto kNullToSbrun = imageNullRtn<int32_t, SbRun*>;
inline constexpr auto kNullToTbrun = imageNullRtn<int32_t, TbRun*>;
inline constexpr auto kNullFromRgba8 = imageNullRtn<int32_t, const uint8_t*>;
inline constexpr auto kNullFromSbrun = imageNullRtn<int32_t, SbRun*>;
inline constexpr auto kNullFromTbrun = imageNullRtn<int32_t, const TbRun*>;
inline constexpr auto kNullChag = imageNullRtn<>;
inline constexpr auto kNullDump = imageNullRtn<FILE*>;
