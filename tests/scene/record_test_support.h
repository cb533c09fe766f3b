#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "scene/packet.h"
#include "scene/packet_context.h"
#include "scene/packet_filter.h"
#include "scene/stream.h"
#include "tests/scene/stream_test_support.h"

// Little-endian pieces of hand-made record bodies.
inline std::string le16(int v) {
  const auto u = static_cast<uint16_t>(v);
  return std::string{static_cast<char>(u & 0xff), static_cast<char>(u >> 8)};
}
inline std::string le32(int64_t v) {
  const auto u = static_cast<uint32_t>(v);
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((u >> (8 * i)) & 0xff);
  return s;
}
inline std::string f32(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return le32(bits);
}
inline std::string zeros(size_t n) { return std::string(n, '\0'); }

// What put writes into a memory stream; put must return 0.
template <class Put>
std::string written(Put put, int32_t room = 1 << 16) {
  Stream* s = sOpenStream(nullptr, room, STREAM_WRITE);
  EXPECT_EQ(put(s), 0);
  std::string out(reinterpret_cast<const char*>(s->bufBase), static_cast<size_t>(s->bufPtr - s->bufBase));
  closeStream(s);
  return out;
}

// A read stream over bytes (at least one byte, as string streams require).
class ReadStream {
 public:
  explicit ReadStream(const std::string& bytes) : bytes_(bytes.empty() ? std::string(1, '\0') : bytes) {
    stream_ = sOpenStream(bytes_.data(), static_cast<int32_t>(bytes_.size()), STREAM_READ);
  }
  ~ReadStream() { closeStream(stream_); }
  Stream* get() const { return stream_; }
  size_t consumed() const { return static_cast<size_t>(stream_->totBytes); }

 private:
  std::string bytes_;
  Stream* stream_;
};

// Reads the header of one packet and runs action on its body, as the packet
// filter does; the action must then have consumed exactly the body.
// The argument, when given, becomes the context's for the record actions.
inline int runPacket(PacketActionFn action, const std::string& packet, PacketContext* ctx, void* argument = nullptr) {
  ReadStream src(packet);
  PacketHeader header;
  if (getPacketHeader(src.get(), &header) != 0) return -1;
  if (argument != nullptr) ctx->argument = argument;
  const int result = action(src.get(), nullptr, &header, ctx);
  if (result == 0) {
    EXPECT_EQ(src.consumed(), kPacketHeaderBytes + header.numBytes) << "body not consumed exactly";
  }
  return result;
}
