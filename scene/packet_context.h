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

// When the record a packet brings replaces the current one of its kind.
// An attribute list packet lets the current list go before it reads its own:
// a packet that cannot be read leaves no list current, and an old list that
// nothing else holds is freed before the new one takes memory (the memory
// high mark of the timing stamps shows it). Every other kind keeps the
// current record until the new one has been read, so a damaged packet leaves
// it current.
enum class DropCurrent { beforeReading, afterReading };
template <class T>
inline constexpr DropCurrent kDropCurrent = DropCurrent::afterReading;
template <>
inline constexpr DropCurrent kDropCurrent<AttrList> = DropCurrent::beforeReading;

// Reads a packet's record with `read` (a new record with count 0, or null)
// and makes it `current`, which keeps one reference; the record it replaces
// is let go of at the moment its kind's kDropCurrent names. Null when the
// read fails.
template <class T, class Read>
T* readCurrent(T*& current, Read read) {
  if constexpr (kDropCurrent<T> == DropCurrent::beforeReading) dropRef(current);
  T* record = read();
  if (record == nullptr) return nullptr;
  dropRef(current);
  takeRef(record);
  current = record;
  return record;
}

// A reader starting again (or freed, with no action): nothing current, and
// `action` for the records to come.
template <class T, class Action>
void restartReader(RecordReader<T, Action>& reader, Action action) {
  dropRef(reader.current);
  reader.action = action;
}

// Reads a packet's record into the reader's current one (readCurrent) and
// hands it to the reader's action, when it has one. 1 when the read fails.
template <class T, class Action, class Read>
int readForAction(RecordReader<T, Action>& reader, Read read, Stream* dst, const PacketHeader* header,
                  PacketContext* ctx) {
  T* record = readCurrent(reader.current, read);
  if (record == nullptr) return 1;
  return reader.action != nullptr ? reader.action(record, dst, header, ctx) : 0;
}

// A writer starting again: nothing written last, and with putAll 1 every
// record written whether or not it was the last.
template <class T>
void restartWriter(RecordWriter<T>& writer, int16_t putAll) {
  dropRef(writer.last);
  writer.putAll = putAll;
}

// Writes `record` with `write` unless it is `last`, the record written last
// (one reference kept); with putAll it is written every time and nothing is
// kept. What `write` returns, or 0 when nothing is written.
template <class T, class Write>
int writeUnlessLast(T*& last, int16_t putAll, T* record, Write write) {
  const bool fresh = record != last;
  const int result = putAll == 1 || fresh ? write(record) : 0;
  if (putAll == 0 && fresh) {
    takeRef(record);
    dropRef(last);
    last = record;
  }
  return result;
}

// An action of the caller's own that takes the caller's argument, as an
// entry of an action table or a record action: withArgument<setupClipInfo>.
template <auto Action, class Item>
int withArgument(Item item, Stream* dst, const PacketHeader* header, PacketContext* ctx) {
  return Action(item, dst, header, ctx->argument);
}
