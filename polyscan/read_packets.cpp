#include "polyscan/read_packets.h"

#include "polyscan/bump_cnt.h"
#include "polyscan/clip_info.h"
#include "polyscan/frame.h"
#include "polyscan/poly_id.h"
#include "polyscan/poly_intake.h"
#include "polyscan/polyscan_exit.h"
#include "polyscan/skeleton.h"
#include "runtime/exit.h"
#include "runtime/timer.h"
#include "scene/packet_context.h"
#include "scene/rt_light_list.h"
#include "shading/table.h"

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
// Spot falloff tables are loaded while the lights are extracted, each by
// itself; listing them in the frame's dictionary lets a shader naming the
// same file share the table, as every other table is shared.
void listSpotTables(Dictionary* tables, const RTLightList* lights) {
  if (tables == nullptr) return;
  for (int16_t i = 0; i < lights->rtCount; ++i) {
    for (Attribute* a = lights->rtLights[i].tableAttr; isTableAttr(a); a = static_cast<TableAttr*>(a)->nextAttr) {
      Table* t = static_cast<TableAttr*>(a)->table;
      if (t == nullptr || t->dict != nullptr || t->tblName == nullptr || isInDict(tables, t->tblName) != nullptr)
        continue;
      if (addToDict(tables, t->tblName, t) == 0) t->dict = tables;
    }
  }
}

void readWithFilter(PacketFilter* filter, const PacketAction* actions, Frame* frame) {
  if (frame != nullptr) initGlobalPolyID(&frame->polyID);
  PacketContext packets;
  initPacketContext(&packets, frame);
  initGetPL(&packets, withArgument<addPolyListYSL>);
  initGetLL(&packets, nullptr, nullptr);
  if (filterPackets(filter, actions, &packets) != 0) {
    freePacketContext(&packets);
    freePacketFilter(filter);
    ourExit(kFilterRunExit);
  }
  // The file's last light list, else the default one, lights the whole frame.
  Ref<RTLightList> lights(extractRTLightList(getCurrLL(&packets)));
  if (!lights) {
    freePacketContext(&packets);
    freePacketFilter(filter);
    ourExit(kFilterRunExit);
  }
  if (frame != nullptr) {
    listSpotTables(frame->shade.tables, lights.get());
    Skeleton* skeleton = frame->skeleton;
    if (skeleton->rtLightList != nullptr) releaseRef(skeleton->rtLightList);
    takeRef(lights.get());
    skeleton->rtLightList = lights.get();
  }
  freePacketContext(&packets);
  freePacketFilter(filter);
  stamp("freePacketFilter");
}
}  // namespace

void readPackets(const char* inName, const PacketAction* actions, const char* matchString, Frame* frame) {
  PacketFilter* filter = newPacketFilter(inName, nullptr, matchString);
  if (filter == nullptr) ourExit(kFilterSetupExit);
  stamp("newPacketFilter");
  readWithFilter(filter, actions, frame);
}

void readPacketStream(Stream* packets, const PacketAction* actions, Frame* frame) {
  PacketFilter* filter = newPacketFilter(nullptr, nullptr, nullptr);
  if (filter == nullptr) ourExit(kFilterSetupExit);
  takeRef(packets);
  filter->srcStream = packets;
  stamp("newPacketFilter");
  readWithFilter(filter, actions, frame);
}
