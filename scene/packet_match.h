#pragma once
#include <cstdint>

#include "scene/packet.h"

// The user's packet selection. The value tag is kept masked, so that
// (tag & mask) == value holds for every packet when the mask is 0.
struct PacketMatch {
  uint32_t value;
  uint32_t mask;
  int16_t sense;  // 1: select packets that match, 0: those that do not
};

// Parses a match string such as "M=10", "^M=10" or "M=16 m=1/255" (decimal
// numbers). Null selects every packet. 0, or 1 for an invalid string.
int initMatch(PacketMatch* match, const char* string);

inline bool matchTag(const PacketMatch& match, uint32_t tag) {
  return ((tag & match.mask) == match.value) == (match.sense != 0);
}
