/*
 * Converts scene light lists into run-time lights and checks the fixed-point positions and
 * directions, the halved colours, the messages and the reference counts. The fixture registers a
 * fake table attribute and a replaceable table loader, both global state that TearDown resets. Its
 * extract step builds a list from descriptors, vertices and light entries, converts it and keeps
 * the captured messages for the test to compare. Lights that cannot be used are left out or turned
 * into local ones, while a list unfit as a whole gives null.
 */
#include "scene/rt_light_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/memory.h"
#include "scene/attr_types.h"
#include "tests/scene/light_test_support.h"

namespace {

// Table attributes of the test: counts the loads asked of each.
struct FakeTable : Attribute {
  int loads;
};
// Leaves loads unset: the tests that expect a count of 1 rely on newObjectOf handing out zeroed
// memory.
Attribute* buildFakeTable(AttrList*, const AttrDesc* desc) {
  auto* t = newObjectOf<FakeTable>();
  t->attrType = descType(desc);
  return t;
}
// A result of 0 tells the converter that the table is usable, anything else that it is not. The
// cast holds because buildFakeTable is the builder registered for ATTR_TABLE.
int loadOk(Attribute* a) {
  ++static_cast<FakeTable*>(a)->loads;
  return 0;
}
int loadFails(Attribute* a) {
  ++static_cast<FakeTable*>(a)->loads;
  return 1;
}

// The 30 bytes are mere filler, as buildFakeTable looks at nothing but the descriptor's type.
const std::string kTable = descBytesOf(ATTR_TABLE, -1, std::string(30, 't'));

class ExtractRT : public testing::Test {
 protected:
  // The baseline comes before initAttrTypes, so the type registry is part of the leak check too.
  void SetUp() override {
    before_ = byteCnt();
    initAttrTypes();
    addAttrType(ATTR_TABLE, buildFakeTable, nullptr, nullptr);
    setSpotTableLoader(loadOk);
  }
  // The members would be destroyed only after TearDown returns, so both references are cleared by
  // hand before the bytes are counted.
  void TearDown() override {
    rt_ = Ref<RTLightList>();
    ll_ = Ref<LightList>();
    setSpotTableLoader(nullptr);
    freeAttrTypes();
    EXPECT_EQ(byteCnt(), before_) << "every list and buffer is freed";
  }
  // Converts a list over the given descriptors, vertices and lights.
  void extract(std::initializer_list<std::string> descs, const std::vector<LightVert>& verts,
               const std::vector<LightEntry>& lights) {
    ll_ = Ref<LightList>(lightListOf(lights, listOf(descs), lightVertsOf(verts)));
    // Capturing starts once the list is built, so messages_ holds what the conversion alone
    // printed, and only for the latest call.
    CapturedMessages log;
    rt_ = Ref<RTLightList>(extractRTLightList(ll_.get()));
    messages_ = log.text();
    ASSERT_TRUE(rt_) << messages_;
  }
  // The index must be that of a table descriptor, or the cast is wrong. The result is null while
  // no attribute has been built for the entry.
  FakeTable* tableAt(int index) { return static_cast<FakeTable*>(ll_->attrList->entries[index].attr); }

  uint32_t before_ = 0;
  Ref<LightList> ll_;
  Ref<RTLightList> rt_;
  std::string messages_;
};

// Raw values count in steps of 1/16384, so a component of 1.0 reads 16384.
void expectTriple(const Fix214 v[3], int x, int y, int z) {
  EXPECT_EQ(raw(v[0]), x);
  EXPECT_EQ(raw(v[1]), y);
  EXPECT_EQ(raw(v[2]), z);
}

TEST_F(ExtractRT, DefaultLightShinesAlongOneOneMinusOne) {
  ll_ = Ref<LightList>(getDefaultLightList());
  rt_ = Ref<RTLightList>(extractRTLightList(ll_.get()));
  ASSERT_TRUE(rt_);
  ASSERT_EQ(rt_->rtCount, 1);
  const RTLight& l = rt_->rtLights[0];
  EXPECT_EQ(l.flags, 0);
  expectTriple(l.dir, 9459, 9459, -9459);  // 16384 / sqrt(3) = 9459.19, not negated
  EXPECT_EQ(std::vector<int>(l.lightColour, l.lightColour + 4), (std::vector<int>{128, 128, 128, 0}));
  EXPECT_EQ(std::vector<int>(l.baseColour, l.baseColour + 4), (std::vector<int>{128, 128, 128, 0}));
}

// Halving drops the fraction: 200 gives 100, 1 gives 0 and 254 gives 127. Only 255 departs from
// this, giving 128 instead of 127. The fourth component is passed on unhalved, so 77 and 255 come
// out unchanged.
TEST_F(ExtractRT, ColoursAreHalvedWithFullStrengthAt128) {
  extract({lightDescOf(255, 200, 1, 77, -1), lightDescOf(0, 254, 128, 255, -1)}, {{0, 0, 1, 0, 0, 0}},
          {{0, 1, 0, 0, 1, 0}, {1, 1, 0, 1, 1, 0}});
  ASSERT_EQ(rt_->rtCount, 2);
  const uint8_t want[2][4] = {{128, 100, 0, 77}, {0, 127, 64, 255}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::memcmp(rt_->rtLights[i].lightColour, want[i], 4), 0);
    EXPECT_EQ(std::memcmp(rt_->rtLights[i].baseColour, want[i], 4), 0);
  }
}

// A light entry holds its number, type, flags, descriptor index, vertex count and first vertex.
// Here the first vertex is 1, and the nines and sevens would show up if another vertex or slot
// were read. Positions are 16.16 fixed point: 1.5 * 65536 is 0x18000.
TEST_F(ExtractRT, LocalLightTakesItsPositionFromSlotsZeroOneFour) {
  extract({lightDescOf(10, 10, 10, 0, -1)}, {{9, 9, 9, 9, 9, 9}, {1.5f, -2.25f, 7, 7, 3.0f, 7}},
          {{3, 1, LT_LOCAL, 0, 1, 1}});
  ASSERT_EQ(rt_->rtCount, 1);
  const RTLight& l = rt_->rtLights[0];
  EXPECT_EQ(l.lightNum, 3);
  EXPECT_EQ(l.flags, LT_LOCAL);
  EXPECT_EQ(l.pos[0], 0x18000);
  EXPECT_EQ(l.pos[1], -0x24000);
  EXPECT_EQ(l.pos[2], 0x30000);
  EXPECT_EQ(l.tableAttr, nullptr);
}

// The vertex list may also be the renderer's polygon vertices in 16.16
// form: the lights are read from a float copy and the list stays as it was.
TEST_F(ExtractRT, FixedPointVerticesAreReadFromAFloatCopy) {
  VertList* vl = newVertList(1, 6, 4, VL_FIXED, 0);
  const int32_t v[6] = {0x18000, 0, 0x10000, 0, -0x8000, 0};
  for (int f = 0; f < 6; ++f) le::storeI32(vl->data, size_t(4 * f), v[f]);
  // The list takes over vl, so the test does not free it and can still read it below while ll_
  // lives.
  ll_ = Ref<LightList>(lightListOf({{0, 1, LT_LOCAL, 0, 1, 0}}, listOf({lightDescOf(1, 1, 1, 0, -1)}), vl));
  rt_ = Ref<RTLightList>(extractRTLightList(ll_.get()));
  ASSERT_TRUE(rt_);
  EXPECT_EQ(rt_->rtLights[0].pos[0], 0x18000);
  EXPECT_EQ(rt_->rtLights[0].pos[2], -0x8000);
  EXPECT_EQ(vl->varType, VL_FIXED);
  for (int f = 0; f < 6; ++f) EXPECT_EQ(le::loadI32(vl->data, size_t(4 * f)), v[f]) << f;
}

// The axis is given in raw steps of 1/16384.
struct SpotCase {
  LightVert vert;
  int axis[3];
  const char* why;
};

// The direction sits in slots 2, 3 and 5, between the position's slots. For (3, 0, 4) the length
// is 5, the unit vector (0.6, 0, 0.8), and -0.6 * 16384 = -9830.4 is cut to -9830.
TEST_F(ExtractRT, SpotAxisIsTheNegatedUnitDirection) {
  const SpotCase cases[] = {
      {{1, 2, 0, 0, 3, -1}, {0, 0, 16384}, "straight down -z"},
      {{0, 0, 3, 0, 0, 4}, {-9830, 0, -13107}, "(0.6, 0, 0.8): truncated toward zero"},
      {{0, 0, 0, -0.5f, 0, 0}, {0, 16384, 0}, "short direction normalised"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    extract({lightDescOf(255, 255, 255, 0, 1), kTable}, {c.vert}, {{0, 1, LT_SPOT, 0, 1, 0}});
    ASSERT_EQ(rt_->rtCount, 1);
    expectTriple(rt_->rtLights[0].spotAxis, c.axis[0], c.axis[1], c.axis[2]);
  }
  // Both rt_ and messages_ still belong to the last case of the loop.
  const RTLight& l = rt_->rtLights[0];
  EXPECT_EQ(l.flags, LT_SPOT);
  EXPECT_EQ(l.pos[0], 0);
  EXPECT_EQ(messages_, "");
}

// The last argument of lightDescOf names the table by its descriptor index, here 1.
TEST_F(ExtractRT, SpotLightHoldsItsLoadedTable) {
  extract({lightDescOf(255, 255, 255, 0, 1), kTable}, {{1, 2, 0, 0, 3, -1}}, {{0, 1, LT_SPOT, 0, 1, 0}});
  const RTLight& l = rt_->rtLights[0];
  EXPECT_EQ(l.flags, LT_SPOT);
  EXPECT_EQ(l.pos[0], 0x10000);
  EXPECT_EQ(l.pos[1], 0x20000);
  EXPECT_EQ(l.pos[2], 0x30000);
  ASSERT_EQ(l.tableAttr, tableAt(1));
  EXPECT_EQ(tableAt(1)->loads, 1);
  EXPECT_EQ(tableAt(1)->refCount, 2) << "attribute list and run-time light";
  // The pointer is fetched first and stays good after rt_ is cleared, because the attribute list
  // still holds the table. The reference l is dead from then on.
  FakeTable* table = tableAt(1);
  rt_ = Ref<RTLightList>();
  EXPECT_EQ(table->refCount, 1) << "freeing the run-time list drops its reference";
}

struct LocalSpotCase {
  std::string lightDesc;
  SpotTableLoader loader;
  LightVert vert;
  const char* message;
  const char* why;
};

// A spot light needs both a loaded table and a direction. Lacking either it is kept as a local
// light, with LT_SPOT replaced by LT_LOCAL, rather than dropped.
TEST_F(ExtractRT, SpotLightsWithoutATableBecomeLocal) {
  const LocalSpotCase cases[] = {
      {lightDescOf(1, 1, 1, 0, -1), loadOk, {0, 0, 0, 0, 0, -1}, "Directed light with no table: assumed to be LOCAL\n",
       "no table named"},
      {lightDescOf(1, 1, 1, 0, 1), loadFails, {0, 0, 0, 0, 0, -1}, "", "table does not load"},
      {lightDescOf(1, 1, 1, 0, 1), nullptr, {0, 0, 0, 0, 0, -1},
       "extractRTLightList: no table loader - light #6 assumed to be LOCAL\n", "no loader installed"},
      {lightDescOf(1, 1, 1, 0, 1), loadOk, {0, 0, 0, 0, 0, 0},
       "extractRTLightList: spot light #6 has no direction: assumed to be LOCAL\n", "zero direction"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    setSpotTableLoader(c.loader);
    extract({c.lightDesc, kTable}, {c.vert}, {{6, 1, LT_SPOT, 0, 1, 0}});
    ASSERT_EQ(rt_->rtCount, 1);
    EXPECT_EQ(rt_->rtLights[0].flags, LT_LOCAL);
    EXPECT_EQ(rt_->rtLights[0].tableAttr, nullptr);
    EXPECT_EQ(messages_, c.message);
    // The entry can be null where the table was never built, so the count is looked at only when
    // there is one.
    if (tableAt(1) != nullptr) {
      EXPECT_EQ(tableAt(1)->refCount, 1) << "the failed table's reference was dropped";
    }
  }
}

// Light 11 has type 2 and light 12 has two vertices, so both are passed over. The kept lights
// close up: number 13 lands at index 1, and its red of 3, half of 6, shows that it still used
// descriptor 2.
TEST_F(ExtractRT, UnsupportedLightsAreSkippedByNumber) {
  extract({lightDescOf(2, 2, 2, 0, -1), lightDescOf(4, 4, 4, 0, -1), lightDescOf(6, 6, 6, 0, -1)},
          {{0, 0, 1, 0, 0, 0}},
          {{10, 1, 0, 0, 1, 0}, {11, 2, 0, 1, 1, 0}, {12, 1, 0, 2, 2, 0}, {13, 1, 0, 2, 1, 0}});
  EXPECT_EQ(messages_,
            "extractRTLightList: Only LT_POINT lights currently supported - light #11 ignored\n"
            "extractRTLightList: numVerts must = 1 - light #12 ignored\n");
  ASSERT_EQ(rt_->rtCount, 2);
  EXPECT_EQ(rt_->rtLights[0].lightNum, 10);
  EXPECT_EQ(rt_->rtLights[1].lightNum, 13);
  EXPECT_EQ(rt_->rtLights[1].lightColour[0], 3);
}

struct BadLightCase {
  std::string desc;
  LightEntry light;
  LightVert vert;
  const char* message;
  const char* why;
};

// Each list has a single light and a single vertex, so index 1 is the first one past the end.
// Skipping the only light gives an empty list, not a null one.
TEST_F(ExtractRT, DamagedLightsAreSkippedWithAMessage) {
  const BadLightCase cases[] = {
      {lightDescOf(1, 1, 1, 0, -1), {5, 1, 0, 0, 1, 1}, {0, 0, 1, 0, 0, 0},
       "extractRTLightList: vertex 1 of light #5 is not in the vertex list - light ignored\n", "vertex past the end"},
      {lightDescOf(1, 1, 1, 0, -1), {5, 1, LT_LOCAL, 0, 1, -1}, {0, 0, 1, 0, 0, 0},
       "extractRTLightList: vertex -1 of light #5 is not in the vertex list - light ignored\n", "negative vertex"},
      {kTable, {5, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 0},
       "extractRTLightList: attribute 0 of light #5 is no light descriptor - light ignored\n", "a table descriptor"},
      {descBytesOf(ATTR_LIGHT, -1, "ab"), {5, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 0},
       "extractRTLightList: attribute 0 of light #5 is no light descriptor - light ignored\n",
       "light descriptor without its colour"},
      {lightDescOf(1, 1, 1, 0, -1), {5, 1, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0},
       "extractRTLightList: light #5 has no direction - light ignored\n", "infinite light of zero direction"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    extract({c.desc}, {c.vert}, {c.light});
    EXPECT_EQ(rt_->rtCount, 0);
    EXPECT_EQ(messages_, c.message);
  }
}

TEST_F(ExtractRT, ListsThatCannotHoldLightsGiveNull) {
  CapturedMessages log;
  Ref<LightList> unbound(newLightList(1, 0, 0));
  EXPECT_EQ(extractRTLightList(unbound.get()), nullptr);
  // Three values per vertex cannot hold a position and a direction, so the whole list is refused
  // instead of its lights one by one.
  VertList* narrow = newVertList(1, 3, 4, VL_FLOAT, 0);
  Ref<LightList> ll(lightListOf({{0, 1, 0, 0, 1, 0}}, listOf({lightDescOf(1, 1, 1, 0, -1)}), narrow));
  EXPECT_EQ(extractRTLightList(ll.get()), nullptr);
  EXPECT_EQ(log.text(),
            "extractRTLightList: light list without attribute list\n"
            "extractRTLightList: light vertices have 3 values, not 6\n");
}

// Index 4 is past the single descriptor. This ends the process with code 52, so EXPECT_EXIT runs
// the call in a child process and matches the text on its standard error; the fixture's byte count
// is not touched.
TEST_F(ExtractRT, BadIndexOfALightDescriptorIsCorruptScene) {
  ll_ = Ref<LightList>(lightListOf({{0, 1, 0, 4, 1, 0}}, listOf({lightDescOf(1, 1, 1, 0, -1)}),
                                   lightVertsOf({{0, 0, 1, 0, 0, 0}})));
  EXPECT_EXIT(extractRTLightList(ll_.get()), testing::ExitedWithCode(52), "invalid attribute index \\(4\\)");
}

// A negative count is refused, but zero is valid: it gives a real object with a null array, which
// the caller still has to free.
TEST(NewRTLightList, CountsAreChecked) {
  CapturedMessages log;
  EXPECT_EQ(newRTLightList(-3), nullptr);
  EXPECT_EQ(log.text(), "newRTLightList: illegal numLights (-3)\n");
  RTLightList* empty = newRTLightList(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->rtLights, nullptr);
  EXPECT_EQ(empty->rtCount, 0);
  freeRTLightList(empty);
}

}  // namespace
