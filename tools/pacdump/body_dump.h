#pragma once
#include <cstdint>
#include <cstdio>

#include "scene/packet.h"

struct DumpOptions {
  bool hexBodies = false;  // -x: hex dump of bodies that have no decoder
};

// Prints a packet's body; must consume exactly header->numBytes bytes of src.
// 0, or 1 when the body cannot be read (the stream says why).
using BodyDumpFn = int (*)(Stream* src, const PacketHeader* header, const DumpOptions& options,
                           FILE* out);

// One record kind: fits a packet when (tag & mask) == value. Later record
// decoders are added to the table in body_dump.cpp.
struct BodyDumper {
  uint32_t value;
  uint32_t mask;
  const char* majorName;
  const char* minorName;  // null: the minor is printed without a name
  BodyDumpFn dump;        // null: hex dump with -x, else skipped
};

const BodyDumper* findBodyDumper(const PacketHeader* header);

// Consumes the body, hex dumped with -x.
int dumpRawBody(Stream* src, const PacketHeader* header, const DumpOptions& options, FILE* out);
