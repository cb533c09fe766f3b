#pragma once
#include "scene/attr_list_packets.h"
#include "scene/camera_packets.h"
#include "scene/hom_array_packets.h"
#include "scene/light_list_packets.h"
#include "scene/poly_list_packets.h"
#include "scene/vert_list_packets.h"

// What the packet readers and writers keep from one packet to the next in
// one run over packet files: the records current for the polygon lists that
// follow, the records written last, and the caller's own argument for its
// actions. Whoever runs the packet filter owns one and hands it to
// filterPackets; two runs never share one, so runs on two threads do not meet.
struct PacketContext {
  PacketContext() = default;
  PacketContext(const PacketContext&) = delete;
  PacketContext& operator=(const PacketContext&) = delete;
  ~PacketContext();  // lets go of what is still held, as freePacketContext

  ALReaderState alReader{};
  VLReaderState vlReader{};
  FAReaderState faReader{};
  PLReaderState plReader{};
  LLReaderState llReader{};
  CAMReaderState camReader{};
  ALWriterState alWriter{};
  VLWriterState vlWriter{};
  void* argument = nullptr;
};

// Empty readers and writers (no actions, nothing current) and the caller's argument.
void initPacketContext(PacketContext* ctx, void* argument);
// Lets go of every record the readers and writers still hold.
void freePacketContext(PacketContext* ctx);

// An action of the caller's own that takes the caller's argument, as an
// entry of an action table or a record action: withArgument<setupClipInfo>.
template <auto Action, class Item>
int withArgument(Item item, Stream* dst, const PacketHeader* header, PacketContext* ctx) {
  return Action(item, dst, header, ctx->argument);
}
