#pragma once
#include <cstdint>

// What a packet reader of one kind of record keeps from one packet to the
// next: the caller's action for each record read, and the record read last,
// current for the polygon lists after it (one counted reference, or null).
template <class T, class Action>
struct RecordReader {
  Action action;
  T* current;
};

// What a packet writer of one kind of record keeps: the record written last
// (one counted reference, or null), which is not written again while it
// stays the same, unless putAll is 1.
template <class T>
struct RecordWriter {
  T* last;
  int16_t putAll;
};
