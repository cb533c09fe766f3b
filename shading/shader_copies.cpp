/*
 * Gives a frame private shaders and lights so that several frames can shade one scene at once.
 * initShaderCopies must run first, because it sets the shared state and the light array that later
 * copies point to. shaderCopyOf then hands out one copy per original, and initShaderCopy brings
 * that copy up to date once the original is initialised. Originals are read and initialised under
 * the shared lock, while the copies belong to one frame and need none.
 */
#include "shading/shader_copies.h"

#include <cstring>

#include "runtime/memory.h"
#include "runtime/object.h"
#include "scene/rt_light_list.h"
#include "shading/shade_frame.h"
#include "shading/shader.h"
#include "shading/table.h"

namespace {
// The texture and shadow lists run through their table attributes, which
// shaders may share: a copy runs through copies of its own.
Attribute* copyChain(const Attribute* first) {
  Attribute* head = nullptr;
  TableAttr* tail = nullptr;
  for (const Attribute* a = first; isTableAttr(a); a = static_cast<const TableAttr*>(a)->nextInList) {
    auto* node = static_cast<TableAttr*>(getBytes(sizeof(TableAttr)));
    std::memcpy(static_cast<void*>(node), a, sizeof(TableAttr));
    node->nextInList = nullptr;
    if (tail == nullptr) {
      head = node;
    } else {
      tail->nextInList = node;
    }
    tail = node;
  }
  return head;
}

void freeChain(Attribute* first) {
  while (isTableAttr(first)) {
    // The link is read before its node is freed.
    Attribute* next = static_cast<TableAttr*>(first)->nextInList;
    freeBytes(first);
    first = next;
  }
}

// The copy takes the original's fields and shades with the frame's lights.
void copyShader(const ShaderCopies& c, const Shader* original, Shader* copy) {
  // A raw byte copy takes no references, so tableList and the other pointers are borrowed and the
  // original must outlive the copy. That is also why freeCopy frees plain bytes and does not call
  // the shader's free method.
  std::memcpy(static_cast<void*>(copy), original, sizeof(Shader));
  // A null lights stays null; nLights comes over unchanged with the other fields.
  if (original->lights != nullptr) copy->lights = c.lights;
  copy->texList = copyChain(original->texList);
  copy->shadowList = copyChain(original->shadowList);
}

void freeCopy(Shader* copy) {
  freeChain(copy->texList);
  freeChain(copy->shadowList);
  freeBytes(copy);
}
}  // namespace

void initShaderCopies(ShadeFrame* frame, SharedShading* shared) {
  ShaderCopies& c = frame->copies;
  c.shared = shared;
  const RTLightList* lights = shared->lights;
  c.nLights = lights != nullptr ? lights->rtCount : 0;
  if (c.nLights > 0) {
    c.lights = static_cast<RTLight*>(getBytes(static_cast<uint32_t>(sizeof(RTLight) * c.nLights)));
    std::memcpy(static_cast<void*>(c.lights), lights->rtLights, sizeof(RTLight) * c.nLights);
  }
  if (lights != nullptr) {
    c.lightList = newObjectOf<RTLightList>();
    c.lightList->rtCount = c.nLights;
    c.lightList->rtLights = c.lights;
  }
  frame->lights = c.lightList;
  frame->parallel = shared->parallel;
  frame->tables = nullptr;  // tables load into the originals, under the lock
}

Shader* shaderCopyOf(ShadeFrame* frame, Shader* original) {
  ShaderCopies& c = frame->copies;
  // Repeated requests for the same shader skip the linear search.
  if (c.count > 0 && c.items[c.last].original == original) return c.items[c.last].copy;
  for (int32_t i = 0; i < c.count; ++i) {
    if (c.items[i].original == original) {
      c.last = i;
      return c.items[i].copy;
    }
  }
  if (c.count == c.capacity) {
    // Capacity runs 16, 32, 64 and so on. Only the pairs move, so copies already handed out keep
    // their addresses.
    const int32_t capacity = c.capacity == 0 ? 16 : 2 * c.capacity;
    auto* items = static_cast<ShaderCopy*>(getBytes(static_cast<uint32_t>(sizeof(ShaderCopy) * capacity)));
    if (c.count > 0) std::memcpy(items, c.items, sizeof(ShaderCopy) * c.count);
    if (c.items != nullptr) freeBytes(c.items);
    c.items = items;
    c.capacity = capacity;
  }
  auto* copy = static_cast<Shader*>(getBytes(sizeof(Shader)));
  {
    // Another frame may be initialising this original right now, and the lock keeps the copy from
    // catching it half changed.
    std::lock_guard<std::mutex> hold(c.shared->lock);
    copyShader(c, original, copy);
  }
  c.items[c.count] = ShaderCopy{original, copy};
  c.last = c.count++;
  return copy;
}

void initShaderCopy(ShadeFrame* frame, Shader* copy) {
  ShaderCopies& c = frame->copies;
  Shader* original = nullptr;
  for (int32_t i = 0; i < c.count && original == nullptr; ++i)
    if (c.items[i].copy == copy) original = c.items[i].original;
  if (original == nullptr) return;  // not a copy: the frame's own default shader
  SharedShading& sh = *c.shared;
  std::lock_guard<std::mutex> hold(sh.lock);
  // Tested under the lock, so the first frame to arrive runs init and later ones find INITED set.
  if ((original->flags & INITED) == 0) {
    if (original->init != nullptr) original->init(original, sh.parallel ? 1 : 0, sh.lights, 1, sh.tables);
    original->flags |= INITED;
  }
  // The old chains go first, since copyShader overwrites the pointers to them. The refreshed copy
  // also takes over INITED, so later spans skip this call.
  freeChain(copy->texList);
  freeChain(copy->shadowList);
  copyShader(c, original, copy);
}

void freeShaderCopies(ShadeFrame* frame) {
  ShaderCopies& c = frame->copies;
  for (int32_t i = 0; i < c.count; ++i) freeCopy(c.items[i].copy);
  if (c.items != nullptr) freeBytes(c.items);
  if (c.lights != nullptr) freeBytes(c.lights);
  if (c.lightList != nullptr) freeBytes(c.lightList);
  if (frame->lights == c.lightList) frame->lights = nullptr;
  c = ShaderCopies{};
}
