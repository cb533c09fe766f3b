#pragma once
#include "scene/hom_array.h"
#include "scene/hom_array_packets.h"
#include "scene/packet.h"
#include "scene/packet_context.h"
#include "scene/packet_filter.h"

// The readers a whole scene needs, as the renderer files them: attribute,
// vertex, polygon and light lists, facet arrays, and the clipping record
// through the caller's own action (one that takes the caller's argument).
namespace bench_scene {
template <auto ClipInfoAction>
inline constexpr PacketAction kSceneReaders[] = {
    {PAC_ATTRLIST, 0xff, getALPac},
    {PAC_VERTLIST, 0xff, getVLPac},
    {PAC_SIMPLEPOLYS, 0xff, getPLPac},
    {PAC_INDEXPOLYS, 0xff, getPLPac},
    {PAC_LIGHTLIST, 0xff, getLLPac},
    {PAC_CLIPINFO, 0xff, withArgument<ClipInfoAction>},
    {makeTag(PAC_HOMARRAY, HA_FACETARRAY, 0), 0xffff, getFAPac},
    {0, 0, nullptr},
};
}  // namespace bench_scene
