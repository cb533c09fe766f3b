#include "polyscan/read_packets.h"

#include "runtime/exit.h"
#include "runtime/timer.h"

// The renderer reads, in this order of entries: attribute lists (9/0xff),
// vertex lists (10/0xff), both kinds of polygon list (11 and 12/0xff), the
// light list (7/0xff), clipping information (14/0xff), bump counts (15/0xff)
// and facet arrays (0x110/0xffff). Each kind gets its entry as its reader
// lands; until then its packets are skipped.
const PacketAction renderActions[] = {
    {0, 0, nullptr},
};

void readPackets(const char* inName, const PacketAction* actions, const char* matchString,
                 Skeleton* skeleton) {
  PacketFilter* filter = newPacketFilter(inName, nullptr, matchString);
  if (filter == nullptr) ourExit(34);
  stamp("newPacketFilter");
  if (filterPackets(filter, actions, skeleton) != 0) {
    freePacketFilter(filter);
    ourExit(35);
  }
  freePacketFilter(filter);
  stamp("freePacketFilter");
}
