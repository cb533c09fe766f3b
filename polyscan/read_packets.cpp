#include "polyscan/read_packets.h"

#include "polyscan/bump_cnt.h"
#include "polyscan/clip_info.h"
#include "polyscan/poly_id.h"
#include "polyscan/poly_intake.h"
#include "polyscan/skeleton.h"
#include "runtime/exit.h"
#include "runtime/timer.h"
#include "scene/packet_context.h"
#include "scene/rt_light_list.h"

// The renderer reads, in this order of entries: attribute lists (9/0xff),
// vertex lists (10/0xff), both kinds of polygon list (11 and 12/0xff), the
// light list (7/0xff), clipping information (14/0xff), bump counts (15/0xff)
// and facet arrays (0x110/0xffff). Each kind gets its entry as its reader
// lands; until then its packets are skipped.
const PacketAction renderActions[] = {
    {PAC_ATTRLIST, 0xff, getALPac},
    {PAC_VERTLIST, 0xff, getVLPac},
    {PAC_SIMPLEPOLYS, 0xff, getPLPac},
    {PAC_INDEXPOLYS, 0xff, getPLPac},
    {PAC_LIGHTLIST, 0xff, getLLPac},
    {PAC_CLIPINFO, 0xff, withArgument<setupClipInfo>},
    {PAC_BUMPCNT, 0xff, withArgument<bumpCntPac>},
    {makeTag(PAC_HOMARRAY, HA_FACETARRAY, 0), 0xffff, getFAPac},
    {0, 0, nullptr},
};

namespace {
void readWithFilter(PacketFilter* filter, const PacketAction* actions, Skeleton* skeleton) {
  initGlobalPolyID();
  PacketContext packets;
  initPacketContext(&packets, skeleton);
  initGetPL(&packets, withArgument<addPolyListYSL>);
  initGetLL(&packets, nullptr, nullptr);
  if (filterPackets(filter, actions, &packets) != 0) {
    freePacketContext(&packets);
    freePacketFilter(filter);
    ourExit(35);
  }
  // The file's last light list, else the default one, lights the whole frame.
  Ref<RTLightList> lights(extractRTLightList(getCurrLL(&packets)));
  if (!lights) {
    freePacketContext(&packets);
    freePacketFilter(filter);
    ourExit(35);
  }
  if (skeleton != nullptr) {
    if (skeleton->rtLightList != nullptr) releaseRef(skeleton->rtLightList);
    takeRef(lights.get());
    skeleton->rtLightList = lights.get();
  }
  freePacketContext(&packets);
  freePacketFilter(filter);
  stamp("freePacketFilter");
}
}  // namespace

void readPackets(const char* inName, const PacketAction* actions, const char* matchString,
                 Skeleton* skeleton) {
  PacketFilter* filter = newPacketFilter(inName, nullptr, matchString);
  if (filter == nullptr) ourExit(34);
  stamp("newPacketFilter");
  readWithFilter(filter, actions, skeleton);
}

void readPacketStream(Stream* packets, const PacketAction* actions, Skeleton* skeleton) {
  PacketFilter* filter = newPacketFilter(nullptr, nullptr, nullptr);
  if (filter == nullptr) ourExit(34);
  takeRef(packets);
  filter->srcStream = packets;
  stamp("newPacketFilter");
  readWithFilter(filter, actions, skeleton);
}
