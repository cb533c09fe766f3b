#pragma once
#include <string>

#include "runtime/memory.h"
#include "scene/attr_list.h"
#include "tests/scene/record_test_support.h"

// A descriptor's bytes: the common header (length counted), then body.
inline std::string descBytesOf(int type, int link, const std::string& body, int flags = 0) {
  return le16(type) + le16(flags) + le32(10 + int64_t(body.size())) + le16(link) + body;
}

// A separate copy of bytes that its list frees (ATTR_OWNED set).
inline AttrDesc* ownedDesc(const std::string& bytes) {
  auto* d = static_cast<uint8_t*>(getBytes(static_cast<uint32_t>(bytes.size())));
  std::memcpy(d, bytes.data(), bytes.size());
  setDescFlags(asDesc(d), ATTR_OWNED);
  return asDesc(d);
}

inline std::string bytesOf(const AttrDesc* d) {
  return std::string(reinterpret_cast<const char*>(descBytes(d)), static_cast<size_t>(descLength(d)));
}

// A list whose entries own copies of the given descriptors ("" = none).
inline AttrList* listOf(std::initializer_list<std::string> descs, uint16_t spare1 = 0, uint16_t spare2 = 0) {
  AttrList* list = newAttrList(static_cast<int16_t>(descs.size()), spare1, spare2);
  int i = 0;
  for (const std::string& d : descs) {
    if (!d.empty()) list->entries[i].desc = ownedDesc(d);
    ++i;
  }
  return list;
}
