/*
 * Lists packets by running a packet filter over the input with its own two actions. pacdump opens
 * the filter, takes over its match string and its following of includes, and then lets
 * filterPackets call includeAction or packetAction per packet. Both actions reach the shared
 * DumpContext through the packet context's argument and must consume the whole body. An action
 * that fails leaves inPacket set, which is how pacdump knows where the damaged packet starts.
 */
#include "tools/pacdump/pac_dump.h"

#include <cstring>
#include <vector>

#include "runtime/error.h"
#include "runtime/memory.h"
#include "scene/packet_context.h"
#include "scene/packet_filter.h"

namespace {
struct SourceName {
  const Stream* stream;
  const char* name;
};

// What the actions share: the filter (to push includes), the user's
// selection, the names of the open files and the counts.
struct DumpContext {
  PacketFilter* filter = nullptr;
  const PacdumpOptions* options = nullptr;
  FILE* out = nullptr;
  PacketMatch match{};
  // Grows with each include followed and is not trimmed when a file ends. The names are borrowed
  // from the options or from ownedNames.
  std::vector<SourceName> names;
  std::vector<char*> ownedNames;
  long listed = 0;
  long unselected = 0;
  // Starts at 1 for the input itself.
  long files = 1;
  bool inPacket = false;
  long packetStart = 0;
};

// Searches from the newest entry, because a stream opened later may have the address of one
// already closed.
const char* nameOf(const DumpContext& ctx, const Stream* stream) {
  for (auto it = ctx.names.rbegin(); it != ctx.names.rend(); ++it)
    if (it->stream == stream) return it->name;
  return "?";
}

// Counts the chain of open streams: 1 for the input, 2 for a file it includes.
int depthOf(const Stream* stream) {
  int depth = 0;
  for (; stream != nullptr; stream = stream->next) ++depth;
  return depth;
}

void printHeaderLine(const DumpContext& ctx, const Stream* src, const PacketHeader* header) {
  const BodyDumper* d = findBodyDumper(header);
  // Two spaces per include level, then the offset in 8 columns and two spaces: the 10 columns
  // includeAction adds to its own indent.
  std::fprintf(ctx.out, "%*s%8ld  ", 2 * (depthOf(src) - 1), "", ctx.packetStart);
  dumpPacketHeader(header, d != nullptr ? d->majorName : nullptr, d != nullptr ? d->minorName : nullptr, ctx.out);
}

// Include packets are never subject to the selection, as in the filter.
int includeAction(Stream* src, Stream*, const PacketHeader* header, PacketContext* packets) {
  auto& ctx = *static_cast<DumpContext*>(packets->argument);
  ctx.inPacket = true;
  // The header has been read already, so its size is taken off to get the packet's start.
  ctx.packetStart = src->totBytes - static_cast<long>(kPacketHeaderBytes);
  printHeaderLine(ctx, src, header);
  ++ctx.listed;
  uint32_t n = header->numBytes;
  const uint8_t* body = n > 0 ? fetchPtr(src, n) : nullptr;
  if (n > 0 && body == nullptr) return 1;
  // The name may fill the body without a terminating NUL, so the search stops at n. A body of 8
  // bytes holding "a.pac" and three NULs gives length 5 and a copy of 6 bytes.
  size_t length = n > 0 ? strnlen(reinterpret_cast<const char*>(body), n) : 0;
  auto* name = static_cast<char*>(getBytes(static_cast<uint32_t>(length + 1)));
  if (length > 0) std::memcpy(name, body, length);
  name[length] = '\0';
  // Noted before the include is tried, so that the name is freed also when that fails.
  ctx.ownedNames.push_back(name);
  // The including file must stand past this packet before another is pushed on top of it, since
  // reading resumes here afterwards. The body has been copied by now.
  advanceStream(src, n);
  int indent = 2 * (depthOf(src) - 1) + 10;
  if (length == 0) {
    std::fprintf(ctx.out, "%*sinclude with an empty name: ignored\n", indent, "");
  } else if (!ctx.options->followIncludes) {
    std::fprintf(ctx.out, "%*sinclude '%s'\n", indent, "", name);
  } else {
    std::fprintf(ctx.out, "%*sinclude '%s':\n", indent, "", name);
    if (pacInclude(ctx.filter, name) != 0) return 1;
    // After the push srcStream is the included file, so its messages get this name.
    ctx.names.push_back({ctx.filter->srcStream, name});
    ++ctx.files;
  }
  ctx.inPacket = false;
  return 0;
}

int packetAction(Stream* src, Stream*, const PacketHeader* header, PacketContext* packets) {
  auto& ctx = *static_cast<DumpContext*>(packets->argument);
  ctx.inPacket = true;
  ctx.packetStart = src->totBytes - static_cast<long>(kPacketHeaderBytes);
  // An unselected packet is counted and its body skipped, which keeps the stream at the next
  // header.
  if (!matchTag(ctx.match, tagValue(header->tag))) {
    ++ctx.unselected;
    if (skipItem(src, header->numBytes) != 0) return 1;
    ctx.inPacket = false;
    return 0;
  }
  printHeaderLine(ctx, src, header);
  ++ctx.listed;
  const BodyDumper* d = findBodyDumper(header);
  // Kinds without a decoder go to dumpRawBody, which consumes the body with or without -x.
  BodyDumpFn dump = d != nullptr && d->dump != nullptr ? d->dump : dumpRawBody;
  if (dump(src, header, ctx.options->dump, ctx.out) != 0) return 1;
  ctx.inPacket = false;
  return 0;
}

// The include entry stands before the catch-all, whose zero mask fits any tag; the null action
// ends the table.
const PacketAction kDumpActions[] = {
    {PAC_INCLUDE, 0xff, includeAction},
    {0, 0, packetAction},
    {0, 0, nullptr},
};
}  // namespace

int pacdump(const PacdumpOptions& options, FILE* out) {
  // The filter checks the match string; the actions apply it themselves, so
  // that include packets can be shown and followed whatever it selects.
  PacketFilter* filter = newPacketFilter(options.inName, nullptr, options.matchString);
  if (filter == nullptr) return kCannotOpenExit;
  DumpContext ctx;
  ctx.filter = filter;
  ctx.options = &options;
  ctx.out = out;
  // Copied before the next line clears the filter's own match; in the other order the selection
  // would be lost.
  ctx.match = filter->match;
  initMatch(&filter->match, nullptr);
  // With the flag off, include packets reach includeAction, which prints them and decides whether
  // to push the file.
  filter->flags &= ~followIncludes;
  ctx.names.push_back({filter->srcStream, options.inName});
  std::fprintf(out, "'%s':\n", options.inName);

  PacketContext packets;
  initPacketContext(&packets, &ctx);
  int result = filterPackets(filter, kDumpActions, &packets);
  freePacketContext(&packets);
  if (result != 0) {
    const Stream* top = filter->srcStream;
    // Outside a packet the position reached is reported instead, or 0 when no stream is open.
    long at = ctx.inPacket ? ctx.packetStart : (top != nullptr ? top->totBytes : 0);
    Error("pacdump: '%s' stops being readable at offset %ld%s\n", nameOf(ctx, top), at,
          ctx.inPacket ? " (packet starting there)" : "");
  }
  std::fflush(out);
  std::fprintf(out, "%ld packet%s listed", ctx.listed, ctx.listed == 1 ? "" : "s");
  if (ctx.unselected > 0) std::fprintf(out, ", %ld not selected", ctx.unselected);
  std::fprintf(out, ", %ld file%s read%s\n", ctx.files, ctx.files == 1 ? "" : "s",
               result != 0 ? " (incomplete)" : "");
  // Freed only now, as the error message above still reads the filter's top stream.
  freePacketFilter(filter);
  for (char* name : ctx.ownedNames) freeBytes(name);
  return result != 0 ? kDamagedExit : kDoneExit;
}
