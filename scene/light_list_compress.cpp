/*
 * Cuts a light list's attribute list down and renumbers the lights to match. compressLLAL checks
 * every light's index, has markChain mark what the lights reach through links when select is
 * non-zero, and passes the marks and a remap table to compressAL. The lights are rewritten from
 * that table only once compressAL has succeeded, so a failure leaves their indices as they were.
 */
#include <cstring>

#include "runtime/error.h"
#include "runtime/memory.h"
#include "scene/light_list.h"

namespace {
// Marks index and every attribute its descriptors' links reach. An attribute
// already marked has had its chain followed, which also ends link loops.
bool markChain(const AttrList* al, int index, uint8_t* marks) {
  while (index != -1 && marks[index] == 0) {
    // Marked before the link is followed: if 4 links to 7 and 7 back to 4, the walk stops on its
    // second visit to 4.
    marks[index] = 1;
    const AttrDesc* d = al->entries[index].desc;
    if (d == nullptr || !descHasLink(descType(d))) return true;  // compressAL reports a missing one
    const int link = descLink(d);
    if (link != -1 && (link < 0 || link >= al->numAttrs)) {
      Error("compressLLAL: attribute %d links to attribute %d of %d\n", index, link, al->numAttrs);
      return false;
    }
    index = link;
  }
  return true;
}
}  // namespace

int compressLLAL(LightList* list, int select) {
  AttrList* al = list->attrList;
  if (al == nullptr) {
    Error("compressLLAL: no attribute list\n");
    return 1;
  }
  const int n = al->numAttrs;
  for (int i = 0; i < list->numLights; ++i) {
    const int index = list->lights[i].attrIndex;
    if (index < 0 || index >= n) {
      Error("compressLLAL: light #%d has attribute index %d of %d\n", list->lights[i].lightNum, index, n);
      return 1;
    }
  }
  const uint32_t room = n > 0 ? uint32_t(n) : 1;
  uint8_t* marks = nullptr;
  int failed = 0;
  if (select != 0) {
    marks = static_cast<uint8_t*>(getBytes(room));
    std::memset(marks, 0, room);
    for (int i = 0; failed == 0 && i < list->numLights; ++i)
      if (!markChain(al, list->lights[i].attrIndex, marks)) failed = 1;
  }
  auto* remap = static_cast<int16_t*>(getBytes(room * sizeof(int16_t)));
  AttrList* compressed = failed == 0 ? compressAL(al, marks, remap) : nullptr;
  if (compressed == nullptr) {
    failed = 1;
  } else {
    if (compressed != al) {
      // The light list owns one reference, so it moves from the old list to the new one; when
      // compressAL returns al itself, nothing changes hands.
      takeRef(compressed);
      releaseRef(al);
      list->attrList = compressed;
    }
    for (int i = 0; i < list->numLights; ++i) list->lights[i].attrIndex = remap[list->lights[i].attrIndex];
  }
  freeBytes(remap);
  freeBytes(marks);
  return failed;
}
