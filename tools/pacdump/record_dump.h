#pragma once
#include <cstdio>

#include "tools/pacdump/body_dump.h"

// Decoders of the scene record bodies: the header fields, the counts and the
// first few values. A body that does not hold its record is reported (the
// reader says why), passed over and listed as not decoded.
int dumpAttrListBody(Stream* src, const PacketHeader* header, const DumpOptions& options, FILE* out);
int dumpVertListBody(Stream* src, const PacketHeader* header, const DumpOptions& options, FILE* out);
int dumpPolyListBody(Stream* src, const PacketHeader* header, const DumpOptions& options, FILE* out);
int dumpFacetArrayBody(Stream* src, const PacketHeader* header, const DumpOptions& options, FILE* out);
int dumpHomArrayBody(Stream* src, const PacketHeader* header, const DumpOptions& options, FILE* out);
