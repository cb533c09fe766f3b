#pragma once
#include "litbake/vertex_hook.h"

struct Stream;

// Packet data held in anonymous memory (a memory file with no name on any
// file system): written once through a stream, then read back from the start.
class MemoryPackets {
 public:
  MemoryPackets();  // ends the program with 1 when no memory file can be made
  ~MemoryPackets();
  MemoryPackets(const MemoryPackets&) = delete;
  MemoryPackets& operator=(const MemoryPackets&) = delete;

  // A write stream at the start; the caller flushes and closes it.
  Stream* openWrite();
  // A read stream from the start, owning a descriptor of its own (the
  // packet filter closes it when the input ends).
  Stream* openRead();
  // Emptied, and a descriptor at its start for a writer that closes its
  // own (a packet filter's output); -1 on failure.
  int dupEmpty();

 private:
  int dupAtStart();

  int fd_;
};

// Pre-shades the packets of in into out in memory, as litbake does with
// its default options and the packets' own lights; hook, where given,
// finishes each list's vertex lighting.
void bakePackets(MemoryPackets* in, MemoryPackets* out, const VertexHook* hook = nullptr);
