#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "scene/attr_desc.h"
#include "scene/attr_list.h"
#include "scene/stream.h"
#include "scene/vert_list.h"

inline constexpr int16_t LT_POINT = 1;  // the only light type the shaders know

// lightFlags: neither bit is an infinite (parallel) light.
inline constexpr uint16_t LT_LOCAL = 0x1;
inline constexpr uint16_t LT_SPOT = 0x2;

// One light: its descriptor in the bound attribute list and its vertex in the
// bound vertex list. The same 12 bytes in memory and in a file.
struct LightEntry {
  int16_t lightNum;  // printed in messages
  int16_t lightType;
  uint16_t lightFlags;
  int16_t attrIndex;
  int16_t numVerts;  // 1 for infinite lights
  int16_t firstVert;
};

namespace le_at {
inline constexpr uint32_t lightNum = 0, lightType = 2, lightFlags = 4, attrIndex = 6, numVerts = 8,
                          firstVert = 10, size = 12;
}

// Light list packets (major 7): the 58-byte head, then numLights entries.
namespace ll_at {
inline constexpr uint32_t spare1 = 8, spare2 = 10, numLights = 20, rest = 26, head = 58;
}
inline constexpr uint32_t kLLRestBytes = 32;

struct LightList : Object {
  int16_t llSpare1;  // carried from file to file
  int16_t llSpare2;
  AttrList* attrList;  // one counted reference, or null
  VertList* vertList;  // one counted reference, or null
  int16_t numLights;
  LightEntry* lights;  // null when numLights is 0
  uint8_t llRest[kLLRestBytes];  // the head's last bytes, carried as read
};

// Light vertices hold x, y, dx, dy, z, dz: the position in slots 0, 1, 4 and
// the direction in 2, 3, 5, the slots of a polygon vertex's normal.
inline constexpr int16_t kLightVertVars = 6;
namespace lv_at {
inline constexpr int x = 0, y = 1, dx = 2, dy = 3, z = 4, dz = 5;
}

// Light attribute descriptor (type ATTR_LIGHT): link names the spot falloff
// table attribute or is -1; 255 in a colour channel is full strength.
namespace lad_at {
inline constexpr int colour = 10, strength = 14;
}
inline constexpr int32_t kLightDescBytes = 18;

// Fills the 18 bytes at d: type 3, flags 1 (owned), length 18.
void initLightDesc(uint8_t* d, const uint8_t colour[4], float strength, int16_t link);
// An 18-byte owned descriptor from getBytes; the list it is put in frees it.
AttrDesc* newLightDesc(const uint8_t colour[4], float strength, int16_t link);

LightList* newLightList(int16_t numLights, int16_t spare1, int16_t spare2);
void freeLightList(Object* list);

// Takes a reference on both lists; the ones bound before are dropped.
int bindListsToLL(LightList* list, AttrList* attrList, VertList* vertList);

LightList* getLightList(Stream* src);  // one body; the packet header already consumed
int putLightList(Stream* dst, const LightList* list);
int putLightListPac(Stream* dst, const LightList* list, int minor, int value);

// One command-line light of the pre-shader.
struct LightSpec {
  int16_t index;
  int16_t lightKind;  // 0 parallel, 1 point (LT_LOCAL), 2 spot with a table (LT_SPOT)
  float pos[3];
  float dir[3];
  uint8_t colour[4];
  const char* tableName;  // spot lights; null otherwise
  int16_t tableType;      // usage of the table descriptor made for tableName
};

// A list with its own attribute and vertex lists: one light descriptor per
// light, then one table descriptor per light with a table, linked from it.
LightList* makeLightList(int16_t count, const LightSpec* specs);
// One white infinite light along (1, 1, -1).
LightList* getDefaultLightList();

// Shrinks the bound attribute list to the descriptors the lights reach
// (select non-zero) or merges only its duplicates (select 0), and renumbers
// the lights' attrIndex. 0 or 1.
int compressLLAL(LightList* list, int select);
