#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "scene/packet.h"
#include "scene/packet_match.h"

// An action is called after the header was consumed; it must consume exactly
// header->numBytes body bytes from src. dst is the output file or null; ctx
// is the run's reader and writer state given to filterPackets. 0 on success.
using PacketActionFn = int (*)(Stream* src, Stream* dst, const PacketHeader* header, PacketContext* ctx);

// An entry fits a packet when (tag & mask) == value; the first one wins. A
// table ends with an entry whose action is null.
struct PacketAction {
  uint32_t value;
  uint32_t mask;
  PacketActionFn action;
};

inline constexpr int16_t followIncludes = 0x1;

// Includes may nest this deep, and one run may open this many of them in all
// (files that include the next one twice grow exponentially within the depth);
// more is taken for a damaged file.
inline constexpr int kMaxIncludeDepth = 64;
inline constexpr int32_t kMaxIncludeCount = 4096;

struct PacketFilter : Object {
  Stream* srcStream;  // innermost open source; outer ones linked through next
  Stream* dstStream;  // output packet file or null
  PacketMatch match;
  int16_t flags;
  int16_t copyNoMatch;   // 1: packets without selection or action are copied to the output
  int32_t includeCount;  // includes opened so far, the input not counted
  PacketFilter* nextOpen;  // the other filters not yet freed
};

// Input (may be null), output (may be null, "-" is standard output) and match
// string (null: all packets). Null on failure, with the message printed.
PacketFilter* newPacketFilter(const char* inName, const char* outName, const char* matchString);
// Runs the whole input: 0 at its end, 1 on failure.
int filterPackets(PacketFilter* filter, const PacketAction* actions, PacketContext* ctx);
void freePacketFilter(PacketFilter* filter);
// Frees every filter not yet freed: for an exit in the middle of a run, so
// that its files and buffers are let go of (the output is flushed). The list
// of open filters is the process's and guarded: filters may be made and freed
// on several threads at once.
void freeOpenPacketFilters();

// Opens a packet file along PACPATH ("-": standard input) and makes it the
// innermost source. 0 or 1.
int pacInclude(PacketFilter* filter, const char* name);
// Closes the innermost source; 1 when none is left.
int popSrcStream(PacketFilter* filter);

// Whether the filter copies packets without a selection or an action to its
// output (1, the setting of a new filter) or skips them (0).
void copyNoMatchPackets(PacketFilter* filter, int16_t flag);
int16_t copyNoMatchSetting(const PacketFilter* filter);

// First entry of actions that fits tag, or null.
const PacketAction* findPacketAction(const PacketAction* actions, uint32_t tag);
