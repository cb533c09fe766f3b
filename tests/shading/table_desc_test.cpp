// Table descriptors and the attributes built from them.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "runtime/memory.h"
#include "scene/attr_types.h"
#include "shading/table_desc.h"
#include "shading/tables.h"
#include "tests/runtime/test_support.h"

namespace {
constexpr float kZero3[3] = {0, 0, 0};

// Descriptors made by newTableDesc go back through freeBytes, so the smart pointer needs this
// deleter instead of plain delete.
struct DescDeleter {
  void operator()(AttrDesc* d) const { freeBytes(d); }
};
using DescPtr = std::unique_ptr<AttrDesc, DescDeleter>;

DescPtr tableDesc(int16_t usage, uint16_t flags, const float size[3], const float origin[3], const char* name,
                  int16_t link = -1) {
  return DescPtr(newTableDesc(usage, flags, size, origin, name, link));
}

TEST(TableDesc, FieldsAtTheirOffsetsAndTheNamePaddedEven) {
  const float size[3] = {2.0f, 0.5f, 3.0f}, origin[3] = {0.25f, -1.0f, 7.0f};
  // The expected length is the 38-byte fixed part plus the name and its NUL, rounded up to an even
  // number: "ab" gives 38 + 3 = 41, so 42; "abc" gives 42 exactly; the empty name gives 39, so 40.
  struct Case {
    const char* name;
    int32_t length;
  };
  for (const Case c : {Case{"ab", 42}, Case{"abc", 42}, Case{"", 40}}) {
    SCOPED_TRACE(c.name);
    DescPtr d = tableDesc(TU_TEXTURE, WRAP, size, origin, c.name, 5);
    const uint8_t* b = descBytes(d.get());
    EXPECT_EQ(descType(d.get()), ATTR_TABLE);
    EXPECT_EQ(descFlags(d.get()), ATTR_OWNED);
    EXPECT_EQ(descLength(d.get()), c.length);
    EXPECT_EQ(descLink(d.get()), 5);
    EXPECT_EQ(le::loadI16(b, 10), TU_TEXTURE);
    EXPECT_EQ(le::loadU16(b, 12), WRAP);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(le::loadF32(b, size_t(14 + 4 * i)), size[i]);
      EXPECT_EQ(le::loadF32(b, size_t(26 + 4 * i)), origin[i]);
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 38), c.name);
    // Starts at the NUL and runs to the end, so the pad byte must be zero too: for "ab" these are
    // bytes 40 and 41.
    for (int32_t i = 38 + int32_t(std::strlen(c.name)); i < c.length; ++i) EXPECT_EQ(b[i], 0) << i;
  }
}

TEST(TableDesc, AddNameKeepsTheFixedPart) {
  const float size[3] = {1.0f, 2.0f, 3.0f};
  DescPtr d = tableDesc(TU_SPOT, 0, size, kZero3, "a-long-name.tbl", 2);
  DescPtr renamed(addNameToTD(d.get(), "x"));
  EXPECT_EQ(descLength(renamed.get()), 40);
  // The old descriptor is 38 + 16 = 54 bytes long and the new one 40, so bytes 4 to 7, which hold
  // the length, are left out. Bytes 0 to 3 and 8 to 37 must be carried over unchanged.
  EXPECT_EQ(std::memcmp(descBytes(renamed.get()), descBytes(d.get()), 4), 0);
  EXPECT_EQ(std::memcmp(descBytes(renamed.get()) + 8, descBytes(d.get()) + 8, 30), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(descBytes(renamed.get()) + 38), "x");
}

// Holds one reference to a built attribute for the length of a test. A null result is let through,
// so the test can assert on it.
struct AttrHolder {
  TableAttr* a;
  explicit AttrHolder(Attribute* attr) : a(static_cast<TableAttr*>(attr)) { if (a) takeRef(a); }
  ~AttrHolder() { if (a) releaseRef(a); }
};

TEST(TableAttrFromDesc, TexturesAndShadowsScaleTheirCoordinates) {
  struct Case {
    int16_t usage;
    float size[3], origin[3];
    Fix1616 uScale, vScale, uOffset, vOffset;
    int32_t lightIndex;
    const char* why;
  };
  // Scales are 1 / size and offsets origin / size, in 16.16 fixed point. For the texture, 1 / 2.0
  // is 0x8000 and 1.0 / 0.25 is 4.0, or 0x40000. For the shadow, 1 / 3.0 is cut to 0x5555, a
  // negative size keeps its sign, and the third size, 2.9, is cut to light index 2.
  const Case cases[] = {
      {TU_TEXTURE, {2.0f, 0.25f, 9.0f}, {0.5f, 1.0f, 0}, 0x8000, 0x40000, 0x4000, 0x40000, 0, "texture"},
      {TU_SHADOW, {3.0f, -1.0f, 2.9f}, {1.0f, 0.5f, 0}, 0x5555, -0x10000, 0x5555, -0x8000, 2, "shadow: its light"},
      {TU_ENVIR, {2.0f, 2.0f, 2.0f}, {1.0f, 1.0f, 0}, 0, 0, 0, 0, 0, "others have no scales"},
      {TU_TEXTURE, {0.0f, 1.0f, 0}, {0, 0, 0}, INT32_MAX, 0x10000, 0, 0, 0, "a zero size pins"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DescPtr d = tableDesc(c.usage, WRAP | LOAD_FAILED, c.size, c.origin, "t.mip");
    AttrHolder h(descToTableAttr(nullptr, d.get()));
    ASSERT_NE(h.a, nullptr);
    EXPECT_EQ(h.a->attrType, ATTR_TABLE);
    EXPECT_EQ(h.a->usage, c.usage);
    EXPECT_EQ(h.a->tdFlags, WRAP) << "a file cannot mark its table failed";
    EXPECT_EQ(h.a->uScale, c.uScale);
    EXPECT_EQ(h.a->vScale, c.vScale);
    EXPECT_EQ(h.a->uOffset, c.uOffset);
    EXPECT_EQ(h.a->vOffset, c.vOffset);
    EXPECT_EQ(h.a->lightIndex, c.lightIndex);
    EXPECT_EQ(h.a->newTable, newTable);
    EXPECT_EQ(h.a->table, nullptr) << "loaded on first use";
    EXPECT_STREQ(h.a->name, "t.mip");
  }
}

TEST(TableAttrFromDesc, UnknownUsageIsReportedAndBuilt) {
  // Capturing has to begin before the descriptor is converted, or the message would be missed.
  CapturedMessages messages;
  DescPtr d = tableDesc(9, 0, kZero3, kZero3, "n");
  AttrHolder h(descToTableAttr(nullptr, d.get()));
  ASSERT_NE(h.a, nullptr);
  EXPECT_EQ(h.a->usage, 9);
  EXPECT_EQ(messages.text(), "getNewTDMth: unknown table ID (9)\n");
}

TEST(TableAttrFromDesc, BadDescriptorsAreHandledSafely) {
  CapturedMessages messages;
  DescPtr d = tableDesc(TU_TEXTURE, 0, kZero3, kZero3, "abcdef");
  // The block really holds 38 + 7 bytes, padded to 46, so both lengths forged here stay inside it.
  // With 37 the fixed part is one byte short, and no attribute is built.
  le::storeI32(descBytes(d.get()), desc_at::length, 37);
  EXPECT_EQ(descToTableAttr(nullptr, d.get()), nullptr);
  EXPECT_EQ(messages.text(), "descToTableAttr: table descriptor of 37 bytes (38 expected)\n");
  // A name without its NUL ends with the descriptor.
  std::memset(descBytes(d.get()) + 38, 'x', 6);
  // Length 42 leaves 42 - 38 = 4 bytes for the name, so four of the six x's are kept even though
  // the block's own NUL follows at byte 44.
  le::storeI32(descBytes(d.get()), desc_at::length, 42);
  AttrHolder h(descToTableAttr(nullptr, d.get()));
  ASSERT_NE(h.a, nullptr);
  EXPECT_STREQ(h.a->name, "xxxx");
}

TEST(TableAttrFromDesc, TheLinkNamesTheNextTableOfTheChain) {
  initAttrTypes();
  addAttrType(ATTR_TABLE, descToTableAttr, nullptr, nullptr);
  AttrList* list = newAttrList(2, 0, 0);
  takeRef(list);
  // The link is an index into the same list: 1 leads from the first entry to the second, and -1
  // ends the chain. The test never frees these descriptors itself; they are left to the list.
  list->entries[0].desc = newTableDesc(TU_TEXTURE, 0, kZero3, kZero3, "first", 1);
  list->entries[1].desc = newTableDesc(TU_HILITE, 0, kZero3, kZero3, "second", -1);
  auto* first = static_cast<TableAttr*>(getAttrByIndex(list, nullptr, 0));
  ASSERT_NE(first, nullptr);
  auto* second = static_cast<TableAttr*>(first->nextAttr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second, static_cast<TableAttr*>(getAttrByIndex(list, nullptr, 1)));
  EXPECT_STREQ(second->name, "second");
  EXPECT_EQ(second->refCount, 2) << "the list's and the chain's";
  EXPECT_EQ(second->nextAttr, nullptr);
  // The test took no reference of its own on either table, so releasing the list is the only
  // release it owes.
  releaseRef(list);
  freeAttrTypes();
}

}  // namespace
