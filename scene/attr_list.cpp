/*
 * Keeps the attribute descriptors of a polygon list and builds attribute objects from them on
 * first use. A lookup resolves its index through the facet array, checks it against the entries,
 * and getAttrByIndex then caches the built object in the entry under one counted reference.
 * Descriptors either lie in the list's shared buffer, freed as a whole, or are separate blocks
 * marked ATTR_OWNED, freed one by one. The new lists made by dupAttrList and compressAL hold their
 * descriptors in one new buffer and start without built attributes.
 */
#include "scene/attr_list.h"

#include <cstring>

#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/lookup.h"
#include "runtime/memory.h"
#include "scene/attr_types.h"

AttrList* newAttrList(int16_t numAttrs, uint16_t spare1, uint16_t spare2) {
  if (numAttrs < 0) {
    Error("newAttrList: numAttrs < 0\n");
    return nullptr;
  }
  AttrList* list = newObjectOf<AttrList>(freeAttrList);
  list->spare1 = spare1;
  list->spare2 = spare2;
  list->numAttrs = numAttrs;
  if (numAttrs > 0) {
    const uint32_t bytes = uint32_t(numAttrs) * sizeof(AttrEntry);
    list->entries = static_cast<AttrEntry*>(getBytes(bytes));
    // Null pointers mark an entry as empty, so freeAttrList can take a list that was filled only
    // in part.
    std::memset(static_cast<void*>(list->entries), 0, bytes);
  }
  return list;
}

void freeAttrList(Object* object) {
  auto* list = static_cast<AttrList*>(object);
  for (int i = 0; i < list->numAttrs; ++i) {
    AttrEntry& e = list->entries[i];
    // A descriptor without the flag is part of descBuf, which is freed once below; freeing it here
    // would pass freeBytes a pointer into that block.
    if (e.desc != nullptr && (descFlags(e.desc) & ATTR_OWNED)) freeBytes(e.desc);
    if (e.attr != nullptr) releaseRef(e.attr);
  }
  freeBytes(list->entries);
  freeBytes(list->descBuf);
  freeBytes(list);
}

// Counts the bytes the descriptors take in a packet, where a missing one is written as a null
// descriptor: lengths 24 and 30 and one missing give 24 + 30 + 10 = 64.
uint32_t lenDescBuf(const AttrList* list) {
  uint32_t total = 0;
  for (int i = 0; i < list->numAttrs; ++i) {
    const AttrDesc* d = list->entries[i].desc;
    total += d != nullptr ? uint32_t(descLength(d)) : uint32_t(kAttrDescHeader);
  }
  return total;
}

AttrEntry* getEntryByIndex(AttrList* list, int index) {
  if (index < 0 || index >= list->numAttrs) {
    Error("getEntryByIndex: invalid attribute index (%d)\n", index);
    return nullptr;
  }
  return &list->entries[index];
}

namespace {
// Nested descToAttr calls under getAttrByIndex on this thread.
struct AttrBuildState {
  int depth;
};
thread_local AttrBuildState tBuild;

// Replaces an index <= -2 by the one its facet entry holds, as often as the
// result is again <= -2. False (with the message) without a facet array. A
// link outside the array, or a chain longer than the array (which must
// repeat), is corrupt scene data.
bool followFacetLinks(const char* who, const HomArray* facetArray, int* index) {
  if (*index > -2) return true;
  if (facetArray == nullptr) {
    Error("%s: bad facetArray link\n", who);
    return false;
  }
  for (int steps = 0; *index <= -2; ++steps) {
    // Index -2 means facet entry 0, and -5 means entry 3.
    const int k = -(*index + 2);
    if (k >= facetArray->numEntries || facetArray->entrySize < 2) {
      Error("%s: facetArray link (%d) out of range\n", who, *index);
      ourExit(kCorruptSceneExit);
    }
    // With 3 entries, a fourth step must visit one of them again.
    if (steps == facetArray->numEntries) {
      Error("%s: facetArray links form a loop at entry %d\n", who, k);
      ourExit(kCorruptSceneExit);
    }
    *index = le::loadI16(HAEntryPtr(facetArray, k), facet_at::attrIndex);
  }
  return true;
}

// The entry behind index, ending the program when it has no descriptor.
AttrEntry* entryWithDesc(const char* who, AttrList* list, const HomArray* facetArray, int index) {
  // An index of -1 passes through unchanged and ends the program in the range check, so callers
  // must sort out "no attribute" first.
  if (!followFacetLinks(who, facetArray, &index)) return nullptr;
  AttrEntry* entry = getEntryByIndex(list, index);
  if (entry == nullptr) ourExit(kCorruptSceneExit);
  if (entry->desc == nullptr) {
    Error("%s: descriptor '%d' is NULL!\n", who, index);
    ourExit(kCorruptSceneExit);
  }
  return entry;
}
}  // namespace

AttrDesc* getDescByIndex(AttrList* list, const HomArray* facetArray, int index) {
  AttrEntry* entry = entryWithDesc("getDescByIndex", list, facetArray, index);
  return entry != nullptr ? entry->desc : nullptr;
}

Attribute* getAttrByIndex(AttrList* list, const HomArray* facetArray, int index) {
  AttrEntry* entry = entryWithDesc("getAttrByIndex", list, facetArray, index);
  if (entry == nullptr) return nullptr;
  if (entry->attr == nullptr) {
    // Building an attribute may build the ones its link names; a chain of
    // unbuilt attributes longer than the list must come back to itself.
    if (tBuild.depth >= list->numAttrs) {
      // Two entries that link to each other build at depths 0 and 1; the next lookup finds the
      // first still unbuilt at depth 2 and stops here.
      Error("getAttrByIndex: attribute links form a loop at '%d'\n", int(entry - list->entries));
      ourExit(kCorruptSceneExit);
    }
    ++tBuild.depth;
    Attribute* attr = descToAttr(list, entry->desc);
    --tBuild.depth;
    if (attr == nullptr) ourExit(kCorruptSceneExit);
    // This is the entry's own reference, given back by freeAttrList. Callers receive a borrowed
    // pointer and must take a reference to keep the attribute beyond the list.
    takeRef(attr);
    entry->attr = attr;
  }
  return entry->attr;
}

// Hands the descriptor to its type's method without touching the entry. Storing and counting the
// result is left to getAttrByIndex, which ends the program on null.
Attribute* descToAttr(AttrList* list, const AttrDesc* desc) {
  if (desc == nullptr) {
    Error("descToAttr: NULL attribute descriptor\n");
    return nullptr;
  }
  const AttrType* type = getAttrTypeDesc(descType(desc));
  if (type->descToAttr == nullptr) {
    noMethod("descToAttr", descType(desc));
    return nullptr;
  }
  return type->descToAttr(list, desc);
}

namespace {
// Copies desc to dst with the owned bit cleared: it lives in a shared buffer.
uint8_t* copyIntoBuffer(uint8_t* dst, const AttrDesc* desc) {
  const auto length = uint32_t(descLength(desc));
  std::memcpy(dst, descBytes(desc), length);
  setDescFlags(asDesc(dst), descFlags(asDesc(dst)) & uint16_t(~ATTR_OWNED));
  return dst + length;
}
}  // namespace

AttrList* dupAttrList(const AttrList* list) {
  AttrList* copy = newAttrList(list->numAttrs, list->spare1, list->spare2);
  if (copy == nullptr) return nullptr;
  uint32_t total = 0;
  for (int i = 0; i < list->numAttrs; ++i)
    if (list->entries[i].desc != nullptr) total += uint32_t(descLength(list->entries[i].desc));
  if (total > 0) copy->descBuf = static_cast<uint8_t*>(getBytes(total));
  // Missing descriptors add nothing to this figure, though each takes 10 bytes in a packet, so it
  // can be smaller than lenDescBuf.
  copy->descLen = total;
  uint8_t* at = copy->descBuf;
  for (int i = 0; i < list->numAttrs; ++i) {
    const AttrDesc* d = list->entries[i].desc;
    if (d == nullptr) continue;
    copy->entries[i].desc = asDesc(at);
    at = copyIntoBuffer(at, d);
  }
  return copy;
}

namespace {
// The kept descriptors (select 1) in order, links renumbered through remap.
AttrList* buildCompressed(const AttrList* list, const uint8_t* select, const int16_t* remap, int16_t kept,
                          uint32_t total) {
  AttrList* out = newAttrList(kept, list->spare1, list->spare2);
  if (out == nullptr) return nullptr;
  out->descBuf = total > 0 ? static_cast<uint8_t*>(getBytes(total)) : nullptr;
  out->descLen = total;
  uint8_t* at = out->descBuf;
  int16_t n = 0;
  for (int i = 0; i < list->numAttrs; ++i) {
    if (select[i] != 1) continue;
    AttrDesc* copy = asDesc(at);
    at = copyIntoBuffer(at, list->entries[i].desc);
    out->entries[n++].desc = copy;
    const int16_t link = descLink(copy);
    if (!descHasLink(descType(copy)) || link == -1) continue;
    // A dropped target has no new index to point at.
    if (link < 0 || link >= list->numAttrs || select[link] == 0) {
      Error("compressAL: attribute %d links to a missing attribute (%d)\n", i, link);
      // The new list has count 0, so this release takes it to -1, which is enough to call
      // freeAttrList.
      releaseRef(out);
      return nullptr;
    }
    // The copied link is still an old index. A merged target (select 2) has the survivor's index
    // in remap, so links to it land on the survivor.
    setDescLink(copy, remap[link]);
  }
  return out;
}
}  // namespace

AttrList* compressAL(AttrList* list, uint8_t* select, int16_t* remap) {
  if (list == nullptr) {
    Error("compressAL: NULL AttrList!\n");
    return nullptr;
  }
  const int n = list->numAttrs;
  uint8_t* keepAll = nullptr;
  if (select == nullptr) {
    keepAll = static_cast<uint8_t*>(getBytes(n > 0 ? uint32_t(n) : 1));
    std::memset(keepAll, 1, uint32_t(n));
    select = keepAll;
  }
  AttrList* result = list;
  // Checked before any merging, because the loops below and buildCompressed read a selected
  // entry's descriptor without testing it for null.
  for (int i = 0; i < n; ++i) {
    if (select[i] != 0 && list->entries[i].desc == nullptr) {
      Error("compressAL: attribute %d has no descriptor\n", i);
      result = nullptr;
      break;
    }
  }
  if (result != nullptr) {
    int16_t kept = 0;
    uint32_t total = 0;
    for (int i = 0; i < n; ++i) {
      // Passes over dropped attributes and those already merged into an earlier one. For a dropped
      // attribute remap is left as the caller supplied it.
      if (select[i] != 1) continue;
      const AttrDesc* di = list->entries[i].desc;
      const int32_t length = descLength(di);
      // For descriptors A, B, A, all selected, remap becomes 0, 1, 0, select becomes 1, 1, 2, and
      // kept ends at 2.
      remap[i] = kept;
      for (int j = i + 1; j < n; ++j) {
        const AttrDesc* dj = list->entries[j].desc;
        if (select[j] == 1 && descLength(dj) == length && bytesMatch(di, dj, length)) {
          remap[j] = kept;
          select[j] = 2;
        }
      }
      ++kept;
      total += uint32_t(length);
    }
    if (kept < n) result = buildCompressed(list, select, remap, kept, total);
  }
  freeBytes(keepAll);
  return result;
}
