#pragma once
#include "scene/packet_filter.h"

struct Frame;

// The renderer's action table, one entry per record kind it reads; packets
// of kinds without an entry are skipped.
extern const PacketAction renderActions[];

// Reads the whole packet file through the packet filter, handing each record
// to its action with the frame. Exits with 34 when the filter cannot be
// created and with 35 when reading fails.
void readPackets(const char* inName, const PacketAction* actions, const char* matchString, Frame* frame);

// The same over a stream that is already open; the filter takes its own
// reference and closes the stream's descriptor when the input ends.
void readPacketStream(Stream* packets, const PacketAction* actions, Frame* frame);
