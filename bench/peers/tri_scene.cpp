/*
 * Turns a packet file into coloured triangles in two stages. The reading pass hands each polygon
 * list to a callback that keeps a reference to it, and notes the projection in force. Only after
 * the whole file is read are the lights extracted, since the last light list may follow the
 * polygons it lights. The kept lists are then walked: shaders are initialised on first use, and
 * each polygon is coloured per vertex and fanned. An Intake, reached through the callbacks' arg,
 * carries the lists from one stage to the other.
 */
#include "bench/peers/tri_scene.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "bench/scene_readers.h"
#include "litbake/vert_values.h"
#include "litbake/vertex_colour.h"
#include "runtime/object.h"
#include "scene/attr_list_packets.h"
#include "scene/attr_types.h"
#include "scene/hom_array.h"
#include "scene/hom_array_packets.h"
#include "scene/light_list_packets.h"
#include "scene/packet.h"
#include "scene/packet_context.h"
#include "scene/packet_filter.h"
#include "scene/poly_list_packets.h"
#include "scene/rt_light_list.h"
#include "scene/stream.h"
#include "scene/stream_bytes.h"
#include "scene/vert_list_packets.h"
#include "shading/shaders.h"
#include "shading/table_desc.h"
#include "shading/table_dict.h"
#include "shading/table_shader.h"

namespace {

inline constexpr uint32_t kClipInfoBytes = 112;
inline constexpr size_t kProjectionAt = 8;

// What the reading pass keeps: every polygon list (one reference each) and
// the projection of the clipping record in force at the first list.
struct Intake {
  std::vector<PolyList*> lists;
  // Goes to each shader's init as 1 or 0, and stays false when no clipping record of the expected
  // size precedes the lists.
  bool parallel = false;
};

int keepPolyList(PolyList* list, Stream*, const PacketHeader*, void* arg) {
  auto* intake = static_cast<Intake*>(arg);
  // A dropped list is no error, so both paths return 0. With these lists gone, trianglesOf can use
  // vertList without a null check.
  if ((list->flags & PL_MARK) != 0 || list->numPolys == 0 || list->vertList == nullptr) {
    takeRef(list);
    releaseRef(list);  // count 0 at birth: this frees it
    return 0;
  }
  takeRef(list);
  intake->lists.push_back(list);
  return 0;
}

int readClipInfo(Stream* src, Stream*, const PacketHeader* header, void* arg) {
  auto* intake = static_cast<Intake*>(arg);
  // A record of another size is passed over rather than refused, and the projection keeps its
  // earlier value.
  if (header->numBytes != kClipInfoBytes) return skipItem(src, header->numBytes);
  uint8_t body[kClipInfoBytes];
  if (fetchItem(src, body, sizeof body) != 0) return 1;
  // The renderer takes the record in force when the first list arrives.
  if (intake->lists.empty()) intake->parallel = le::loadF32(body, kProjectionAt) == 0.0f;
  return 0;
}

constexpr const PacketAction* kActions = bench_scene::kSceneReaders<readClipInfo>;

// A facet colour replaces the shader's colour at every vertex of the polygon.
const uint8_t* facetColour(const HomArray* facets, int attrIndex) {
  if (attrIndex > -2 || facets == nullptr) return nullptr;
  // Indices from -2 down name facet entries: -2 gives entry 0 and -5 gives entry 3. From -1 up
  // there is no facet, and the null result sends the caller to the shader.
  const int k = -(attrIndex + 2);
  // The entry size is checked before any field is read, so entries too short for a colour also
  // fall back to the shader.
  if (k >= facets->numEntries || facets->entrySize < kFacetColorEntryBytes) return nullptr;
  const uint8_t* e = HAEntryPtr(facets, k);
  return le::loadI16(e, facet_at::facetKind) == FACET_COLOR ? e + facet_at::colour : nullptr;
}

tri_file::TriVertex vertexOf(const VertList* vl, int v, const uint8_t colour[4]) {
  // Variables 0, 1 and 4 are x, y and depth, which is why trianglesOf turns away lists with fewer
  // than 5 variables.
  tri_file::TriVertex t{getVar(vl, v, 0), getVar(vl, v, 1), getVar(vl, v, 4), {}};
  std::memcpy(t.rgba, colour, 4);
  return t;
}

// Stops with 1 at the first list or shader it cannot handle; triangles already appended to out
// stay there.
int trianglesOf(Intake* intake, RTLightList* lights, Dictionary* tables, tri_file::TriScene* out) {
  std::set<Shader*> ready;  // shaders are cached per attribute list: init each once
  for (PolyList* pl : intake->lists) {
    VertList* vl = pl->vertList;
    if (vl->numVars < 5 || convVertList(vl, VL_FLOAT) != 0) {
      std::fprintf(stderr, "tri_convert: a vertex list without depth or not convertible\n");
      return 1;
    }
    std::vector<uint8_t> colours(static_cast<size_t>(vl->numVerts) * 4);
    std::vector<int> verts;
    for (int i = 0; i < pl->numPolys; ++i) {
      const PolyRec& p = pl->polys[i];
      // The last entry of a polygon closes its loop, so a quad has a vertCnt of 5 and 4 edges.
      const int edges = p.vertCnt - 1;
      if (edges < 3) continue;  // the renderer files no edges for it
      Shader* shader = polygonShaderObject(pl->attrList, pl->facetArray, p.attrIndex);
      if (shader == nullptr) continue;
      // A failed init ends the whole conversion, so a shader found in the set later on is known to
      // be initialised.
      if (ready.insert(shader).second) {
        if (shader->init == nullptr || shader->init(shader, intake->parallel ? 1 : 0, lights, 0, tables) != 0) {
          std::fprintf(stderr, "tri_convert: cannot initialise shader (%d)\n", shader->shaderID);
          return 1;
        }
        shader->flags |= INITED;
      }
      const uint8_t* facet = facetColour(pl->facetArray, p.attrIndex);
      verts.clear();
      for (int k = 0; k < edges; ++k) verts.push_back(polyVertex(pl, p, k));
      std::vector<std::array<uint8_t, 4>> c(verts.size());
      for (size_t k = 0; k < verts.size(); ++k) {
        if (facet != nullptr) {
          std::memcpy(c[k].data(), facet, 4);
        } else {
          vertexColour(shader, vl, verts[k], c[k].data());
        }
      }
      // A polygon of n corners gives n - 2 triangles: four corners give 0,1,2 and 0,2,3.
      for (size_t k = 1; k + 1 < verts.size(); ++k) {
        out->verts.push_back(vertexOf(vl, verts[0], c[0].data()));
        out->verts.push_back(vertexOf(vl, verts[k], c[k].data()));
        out->verts.push_back(vertexOf(vl, verts[k + 1], c[k + 1].data()));
      }
    }
  }
  // An empty range has no least or greatest element to dereference; zMin and zMax then keep the
  // caller's values.
  if (!out->verts.empty()) {
    auto [lo, hi] = std::minmax_element(out->verts.begin(), out->verts.end(),
                                        [](const auto& a, const auto& b) { return a.z < b.z; });
    out->zMin = lo->z;
    out->zMax = hi->z;
  }
  return 0;
}

}  // namespace

int packetsToTriangles(const char* inName, tri_file::TriScene* out) {
  PacketFilter* filter = newPacketFilter(inName, nullptr, nullptr);
  if (filter == nullptr) return 1;
  // The attribute types are registered before the file is read, so that the table and shader
  // attributes in it can be built.
  initAttrTypes();
  addAttrType(ATTR_TABLE, descToTableAttr, nullptr, nullptr);
  addAttrType(ATTR_SHADER, descToShader, nullptr, nullptr);
  setSpotTableLoader(loadSpotTables);
  Dictionary* tables = newTblDictionary();
  Intake intake;
  PacketContext packets;
  // This Intake is the arg that keepPolyList and readClipInfo cast back.
  initPacketContext(&packets, &intake);
  initGetPL(&packets, withArgument<keepPolyList>);
  initGetLL(&packets, nullptr, nullptr);
  int failed = filterPackets(filter, kActions, &packets);
  if (failed == 0) {
    // The Ref holds the light list until the block ends, past trianglesOf, because shaders are
    // initialised with a pointer to it.
    Ref<RTLightList> lights(extractRTLightList(getCurrLL(&packets)));
    if (lights) {
      // No shadow darkens a light here: each works at its base colour, as
      // the renderer sets it at the start of a span.
      for (int i = 0; i < lights->rtCount; ++i)
        std::memcpy(lights->rtLights[i].colour, lights->rtLights[i].baseColour, 4);
    }
    failed = lights ? trianglesOf(&intake, lights.get(), tables, out) : 1;
  }
  // Runs after success and failure alike, giving back the reference keepPolyList took on each list
  // before the attribute types and the table dictionary go.
  for (PolyList* pl : intake.lists) releaseRef(pl);
  freePacketContext(&packets);
  freeAttrTypes();
  freeTblDictionary(tables);
  freePacketFilter(filter);
  return failed;
}
