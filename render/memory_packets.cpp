/*
 * Holds packets in a memfd and runs the baking filter from one such file to another. Descriptors
 * made by duplication share one file offset with the original, so a rewind moves them together,
 * and a file is written to its end before it is read. bakePackets ends the program when its setup
 * fails instead of returning an error.
 */
#include "render/memory_packets.h"

#include <sys/mman.h>
#include <unistd.h>

#include "litbake/litbake_args.h"
#include "litbake/litbake_run.h"
#include "render/render_exit.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "scene/packet_filter.h"
#include "scene/stream.h"

namespace {
constexpr int32_t kBufferBytes = 65536;
}

MemoryPackets::MemoryPackets() : fd_(memfd_create("tavelle-packets", MFD_CLOEXEC)) {
  if (fd_ < 0) {
    Error("tavelle-render: cannot make a memory file for the packets\n");
    ourExit(kOutOfMemoryExit);
  }
}

MemoryPackets::~MemoryPackets() { ::close(fd_); }

int MemoryPackets::dupAtStart() {
  if (::lseek(fd_, 0, SEEK_SET) != 0) return -1;
  return ::dup(fd_);
}

int MemoryPackets::dupEmpty() {
  // Truncating leaves the offset where it was, so the rewind in dupAtStart is needed too;
  // otherwise the next write would leave a gap of zeros before it.
  if (::ftruncate(fd_, 0) != 0) return -1;
  return dupAtStart();
}

Stream* MemoryPackets::openWrite() {
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return nullptr;
  return fOpenStream(fd_, kBufferBytes, STREAM_WRITE);
}

Stream* MemoryPackets::openRead() {
  const int fd = dupAtStart();
  if (fd < 0) return nullptr;
  Stream* s = fOpenStream(fd, kBufferBytes, STREAM_READ);
  // No stream took over the duplicate, so it is closed here or it would leak.
  if (s == nullptr) ::close(fd);
  return s;
}

void bakePackets(MemoryPackets* in, MemoryPackets* out, const VertexHook* hook) {
  PacketFilter* filter = newPacketFilter(nullptr, nullptr, nullptr);
  if (filter == nullptr) ourExit(kFilterSetupExit);
  Stream* src = in->openRead();
  const int dstFd = out->dupEmpty();
  Stream* dst = dstFd >= 0 ? fOpenStream(dstFd, kBufferBytes, STREAM_WRITE) : nullptr;
  if (src == nullptr || dst == nullptr) {
    Error("tavelle-render: cannot open the packets in memory\n");
    ourExit(kFilterSetupExit);
  }
  takeRef(src);
  filter->srcStream = src;
  filter->dstStream = dst;
  LitbakeCommand cmd;
  cmd.vertexHook = hook;
  runLitbakeFilter(filter, &cmd);  // 93 (nothing to shade) leaves the packets as they are
}
