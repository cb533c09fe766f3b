// Shadow volumes: the stack of (light, colour) counters, the darkening of
// the lights, and shadow faces counted by the sweep in front of lit
// surfaces, down to whole frames.
#include "polyscan/shadow_stack.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "image/image.h"
#include "polyscan/aascan.h"
#include "polyscan/read_packets.h"
#include "scene/rt_light_list.h"
#include "tests/polyscan/scan_rig.h"
#include "tests/runtime/test_support.h"
#include "tests/support/run_program.h"

namespace {
using rig::fx;
using rig::Piece;
using rig::Rgba;

// The stack the unit tests work on.
ShadowStack& stack() {
  // One object serves the whole program run, so whatever a test leaves in it is still there for
  // the next one. Tests that use it must bracket their work with initShadowStack and
  // freeShadowStack.
  static ShadowStack st;
  return st;
}

// The fourth byte is the density. It leaves a factor k = 256 - alpha, so kGrey takes a light byte
// of 128 to 128 * 128 * 128 >> 16 = 32, while one face of kThin takes it to 128 * 255 * 192 >> 16
// = 95. With kBlack the colour bytes alone bring it to 0.
constexpr uint8_t kBlack[4] = {0, 0, 0, 255};
constexpr uint8_t kGrey[4] = {128, 128, 128, 128};
constexpr uint8_t kThin[4] = {255, 255, 255, 64};

// Gives each test an empty stack with room for 16 entries and returns its memory afterwards. Tests
// that watch allocation, or grow the stack from nothing, do not use this fixture.
class ShadowStackTest : public testing::Test {
 protected:
  void SetUp() override { initShadowStack(&stack()); }
  void TearDown() override { freeShadowStack(&stack()); }
};

// An entry is found by light and all four colour bytes together. Six calls therefore give four
// entries, in order of first use: black on light 0 nets 1 + 1 - 1 = 1, and the other three calls
// each open an entry of their own.
TEST_F(ShadowStackTest, EntriesAreOneLightAndOneWholeColour) {
  ShadowStack& st = stack();
  EXPECT_EQ(st.capacity, 16);
  strAshadow(&stack(), kBlack, 0, 1);
  strAshadow(&stack(), kBlack, 0, 1);
  strAshadow(&stack(), kBlack, 0, -1);
  strAshadow(&stack(), kBlack, 1, 1);
  // Differs from kBlack in alpha alone. The -1 must open a new entry at -1 and not bring the black
  // entry down to 0.
  const uint8_t lighter[4] = {0, 0, 0, 254};
  strAshadow(&stack(), lighter, 0, -1);
  strAshadow(&stack(), kGrey, 0, 1);
  ASSERT_EQ(st.used, 4);
  struct Want {
    int16_t light;
    uint16_t alpha;
    int16_t baseCount;
  };
  const Want want[] = {{0, 255, 1}, {1, 255, 1}, {0, 254, -1}, {0, 128, 1}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(st.entries[i].light, want[i].light);
    EXPECT_EQ(st.entries[i].alpha, want[i].alpha);
    EXPECT_EQ(st.entries[i].baseCount, want[i].baseCount);
  }
  EXPECT_EQ(st.entries[3].red, 128);
}

// There are two counters per entry. strAshadow and strDshadow change baseCount, initshadow copies
// it to count, and delshadow lowers count alone. For grey, taking away a polarity of -1 moves
// count from -1 to 0 while baseCount stays at -1.
TEST_F(ShadowStackTest, FacesTakenAwayAndPassedChangeTheirCounts) {
  ShadowStack& st = stack();
  strAshadow(&stack(), kBlack, 0, 1);
  strAshadow(&stack(), kBlack, 0, 1);
  strAshadow(&stack(), kGrey, 2, -1);
  strDshadow(&stack(), kBlack, 0, 1);  // one was behind the back-most surface
  EXPECT_EQ(st.entries[0].baseCount, 1);
  initshadow(&stack());
  EXPECT_EQ(st.entries[0].count, 1);
  EXPECT_EQ(st.entries[1].count, -1);
  delshadow(&stack(), kGrey, 2, -1);
  EXPECT_EQ(st.entries[1].count, 0);
  EXPECT_EQ(st.entries[1].baseCount, -1) << "the next chunk starts from the walk's counts again";
  initshadow(&stack());
  EXPECT_EQ(st.entries[1].count, -1);
  // Clearing drops the entries but keeps the allocated room, so the capacity is still 16.
  clrshadow(&stack());
  EXPECT_EQ(st.used, 0);
  EXPECT_EQ(st.capacity, 16);
}

// tstshadow looks at entries one by one, not at their sum: -1 and 1 on two lights add up to 0, yet
// the answer is 1.
TEST_F(ShadowStackTest, OnlyAPositiveCountShadows) {
  struct Case {
    std::vector<int16_t> polarities;  // one entry of its own each
    int want;
    const char* why;
  };
  const Case cases[] = {
      {{}, 0, "empty stack"},
      {{1}, 1, "inside one volume"},
      {{0}, 0, "in and out again"},
      {{-1}, 0, "a leaving face alone"},
      {{-1, 1}, 1, "one of two entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    clrshadow(&stack());
    // The index doubles as the light number, which keeps the polarities of a case from merging
    // into one entry. A polarity of 0 adds and takes back a face, leaving an entry whose count is
    // 0, which is not the same as an empty stack.
    for (size_t i = 0; i < c.polarities.size(); ++i) {
      const auto light = static_cast<int16_t>(i);
      if (c.polarities[i] == 0) {
        strAshadow(&stack(), kBlack, light, 1);
        strAshadow(&stack(), kBlack, light, -1);
      } else {
        strAshadow(&stack(), kBlack, light, c.polarities[i]);
      }
    }
    initshadow(&stack());
    EXPECT_EQ(tstshadow(&stack()), c.want);
  }
}

// Light 3 is on the stack, but in black, so looking it up in grey must fail. The two messages
// print the light differently: strDshadow in decimal, delshadow in hexadecimal, hence 1b.
TEST_F(ShadowStackTest, MissingEntriesAreReportedAndChangeNothing) {
  CapturedMessages log;
  strAshadow(&stack(), kBlack, 3, 1);
  initshadow(&stack());
  strDshadow(&stack(), kGrey, 3, 1);
  delshadow(&stack(), kBlack, 0x1b, 1);
  EXPECT_EQ(log.text(),
            "strDshadow stack entry not found -          3\n"
            "delshadow name not found -         1b\n");
  ShadowStack& st = stack();
  ASSERT_EQ(st.used, 1);
  EXPECT_EQ(st.entries[0].baseCount, 1);
  EXPECT_EQ(st.entries[0].count, 1);
}

TEST_F(ShadowStackTest, FullStackGrowsByEightKeepingItsEntries) {
  ShadowStack& st = stack();
  for (int16_t light = 0; light < 25; ++light) {
    // The signs alternate so that an entry lost or moved while the stack grows shows up as a wrong
    // count below. Growth comes with the entry that no longer fits: the 17th (light 16) raises 16
    // to 24, and the 25th (light 24) raises 24 to 32.
    strAshadow(&stack(), kGrey, light, light % 2 == 0 ? int16_t{1} : int16_t{-1});
    if (light == 15) {
      EXPECT_EQ(st.capacity, 16) << "16 fit";
    }
    if (light == 16 || light == 23) {
      EXPECT_EQ(st.capacity, 24);
    }
  }
  EXPECT_EQ(st.capacity, 32);
  ASSERT_EQ(st.used, 25);
  for (int16_t light = 0; light < 25; ++light) {
    EXPECT_EQ(st.entries[light].light, light);
    EXPECT_EQ(st.entries[light].baseCount, light % 2 == 0 ? 1 : -1);
  }
}

// byteCnt is compared with its value at the start, so the test must free the stack itself on each
// path. After a free the capacity restarts from nothing, and the first entry then makes room for
// 8, not 16.
TEST(ShadowStackLife, FreedStackReturnsItsBytesAndCanGrowFromNothing) {
  const uint32_t before = byteCnt();
  initShadowStack(&stack());
  EXPECT_GT(byteCnt(), before);
  freeShadowStack(&stack());
  EXPECT_EQ(byteCnt(), before);
  freeShadowStack(&stack());  // twice is harmless
  strAshadow(&stack(), kBlack, 0, 1);  // a sweep set up without the stack
  EXPECT_EQ(stack().capacity, 8);
  EXPECT_EQ(stack().used, 1);
  freeShadowStack(&stack());
  EXPECT_EQ(byteCnt(), before);
}

// A run-time light list of lights in shading scale.
struct Lights {
  // The constructor takes one reference and the destructor releases it. Code that stores the
  // pointer elsewhere, such as in a scene, has to take another.
  RTLightList* list;
  explicit Lights(std::vector<Rgba> colours) {
    list = newRTLightList(static_cast<int16_t>(colours.size()));
    takeRef(list);
    list->rtCount = static_cast<int16_t>(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
      RTLight& l = list->rtLights[i];
      // Shadow faces name a light by number, so the numbers follow the list positions that the
      // tests use.
      l.lightNum = static_cast<int16_t>(i);
      l.dir[2] = Fix214(kOne214);
      const uint8_t c[4] = {colours[i].r, colours[i].g, colours[i].b, colours[i].a};
      std::memcpy(l.lightColour, c, 4);
      // baseColour is the copy that colshadow darkens and resetlits puts back. Both colours start
      // equal, so an unshadowed light reads the same before and after.
      std::memcpy(l.baseColour, c, 4);
    }
  }
  ~Lights() { releaseRef(list); }
  Rgba base(int i) const {
    const uint8_t* b = list->rtLights[i].baseColour;
    return {b[0], b[1], b[2], b[3]};
  }
};

// An entry whose count is n, as the walk and initshadow leave it.
void countEntry(const uint8_t colour[4], int16_t light, int n) {
  // The loop below makes no call for 0, so the pair of opposite faces is needed to have an entry
  // at all.
  if (n == 0) {
    strAshadow(&stack(), colour, light, 1);
    strAshadow(&stack(), colour, light, -1);
  }
  for (int i = 0; i < (n < 0 ? -n : n); ++i) strAshadow(&stack(), colour, light, n < 0 ? int16_t{-1} : int16_t{1});
}

struct Shade {
  std::array<uint8_t, 4> colour;
  int16_t light;
  int count;
};

// For each entry whose count is not 0, a light byte becomes byte * colour * k >> 16, where k
// starts as 256 - alpha and is multiplied by itself once more per further face. Entries on the
// same light work on each other's result, so rounding adds up: grey gives 32, then thin gives 23.
TEST_F(ShadowStackTest, ColshadowDarkensByColourAndDensityPerFace) {
  struct Case {
    std::vector<Shade> entries;
    Rgba want0, want1;
    const char* why;
  };
  const Rgba full{128, 128, 128, 255};
  const Case cases[] = {
      {{{{0, 0, 0, 255}, 0, 1}}, {0, 0, 0, 0}, full, "a black shadow switches the light off"},
      {{{{128, 128, 128, 128}, 0, 1}}, {32, 32, 32, 255}, full, "128/256 of colour and of density"},
      {{{{255, 255, 255, 64}, 0, 2}}, {71, 71, 71, 255}, full, "two faces: k = 192 * 192 >> 8 = 144"},
      {{{{255, 255, 255, 0}, 0, 3}}, {127, 127, 127, 255}, full, "the colour counts once, the density per face"},
      {{{{255, 128, 0, 0}, 1, 1}}, full, {127, 64, 0, 255}, "a tint of light 1 only"},
      {{{{128, 128, 128, 128}, 0, 0}}, full, full, "a count of 0 leaves the light"},
      {{{{128, 128, 128, 128}, 0, -1}}, {32, 32, 32, 255}, full, "a negative count darkens by its magnitude"},
      {{{{128, 128, 128, 128}, 0, 1}, {{255, 255, 255, 64}, 0, 1}}, {23, 23, 23, 255}, full,
       "two colours on one light, applied in turn: 32 * 255 * 192 >> 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Lights lights({full, full});
    clrshadow(&stack());
    for (const Shade& e : c.entries) countEntry(e.colour.data(), e.light, e.count);
    // colshadow reads count, not baseCount, so this must come after the entries are built and
    // before the lights are darkened.
    initshadow(&stack());
    colshadow(&stack(), lights.list);
    EXPECT_EQ(lights.base(0), c.want0);
    EXPECT_EQ(lights.base(1), c.want1);
    resetlits(lights.list);
    for (int i = 0; i < 2; ++i) {
      const Rgba b = lights.base(i);
      EXPECT_EQ((Rgba{b.r, b.g, b.b, 0}), (Rgba{128, 128, 128, 0})) << "resetlits restores light " << i;
    }
  }
}

// Light 1 is past the end of a one-light list and light -1 lies before it. Neither may touch light
// 0, and just light 1 is reported, once, although colshadow runs twice. A null list is accepted by
// both calls at the end.
TEST_F(ShadowStackTest, ShadowOfALightTheListHasNotGotIsIgnored) {
  CapturedMessages log;
  Lights lights({{128, 128, 128, 255}});
  strAshadow(&stack(), kBlack, 1, 1);
  strAshadow(&stack(), kBlack, -1, 1);
  initshadow(&stack());
  colshadow(&stack(), lights.list);
  colshadow(&stack(), lights.list);
  EXPECT_EQ(lights.base(0), (Rgba{128, 128, 128, 255}));
  EXPECT_EQ(log.text(), "colshadow: shadow of light 1, which the light list has not got - ignored\n")
      << "once per frame";
  colshadow(&stack(), nullptr);
  resetlits(nullptr);
}

// The sweep over hand-built spans on one line of a rig whose surfaces are
// lit by gouraud light terms: every span covers [4, 12).
//
// With kd 159 and ka 96 (0.625 and 0.375 of 255) and light term 256 on a
// white surface, t = 159 and a channel is (255 * (min(sum, 159) + 96)) >> 8
// where a light byte lc below 128 adds (lc * 159) >> 7: full light 254,
// none 95, lc 32 (a quarter) 134, lc 71 183, lc 23 123.
constexpr Rgba kLit{254, 254, 254, 255};
constexpr Rgba kDark{95, 95, 95, 255};

AttrDesc* shaderDesc(uint8_t id, Rgba colour, uint8_t flags = 0, int16_t exponent = 0) {
  AttrDesc* d = rig::flatDesc(colour, flags, id);
  le::storeF32(descBytes(d), sd_at::ambient, 0.375f);
  le::storeF32(descBytes(d), sd_at::diffuse, 0.625f);
  // In a shadow descriptor (id 6) this field carries the number of the light that the face blocks;
  // SweepRig::face passes it here.
  le::storeI16(descBytes(d), sd_at::exponent, exponent);
  return d;
}

// Feeds spans built by hand straight to the sweep, without polygon intake, so that a test fixes
// the depth and the order of entry of each surface and shadow face itself.
struct SweepRig : rig::Rig {
  Lights lights;
  explicit SweepRig(std::vector<Rgba> lightColours = {{128, 128, 128, 255}})
      : rig::Rig(64, 8), lights(std::move(lightColours)) {
    // The scene's pointer needs its own reference: `lights` is destroyed before the Rig base, and
    // its destructor gives up the other one.
    takeRef(lights.list);
    s->rtLightList = lights.list;
  }
  Shader* own(Shader* sh) {
    takeRef(sh);
    handShaders.push_back(sh);
    return sh;
  }
  // A gouraud surface with the same light term for every light.
  Span* surface(double z, uint8_t alpha = 255, int32_t term = 256) {
    AttrDesc* d = shaderDesc(2, {255, 255, 255, alpha});
    Shader* sh = own(newGourShader(nullptr, d));
    freeBytes(d);
    // The depth is the same at both ends, so spans never cross within [4, 12). OPAQUE is set just
    // for alpha 255; without it, as for glass, surfaces behind must still show through.
    Span* sp = span(sh, 4, 12, z, z, alpha == 255 ? OPAQUE : 0);
    // Light terms are stored in 16.16 fixed point, so full light is 256 * 65536.
    for (int i = 0; i < 3; ++i) sp->start[i] = term * kOne1616;
    return sp;
  }
  // The sign of the polarity is turned into the SHADOW_POLARITY flag for leaving faces, and
  // SHADOW_VOL marks the span as one that is counted and not painted.
  Span* face(double z, const uint8_t colour[4], int16_t polarity, int16_t light = 0) {
    AttrDesc* d = shaderDesc(6, {colour[0], colour[1], colour[2], colour[3]},
                             polarity < 0 ? SHADOW_POLARITY : uint8_t{0}, light);
    Shader* sh = own(newShadowShader(nullptr, d));
    freeBytes(d);
    return span(sh, 4, 12, z, z, SHADOW_VOL);
  }
  // Runs one line, the last of the rig, and reads that same row back. Shading is prepared before
  // the sweep starts, the spans enter in the order given, and visFlush and finishPix must both run
  // before the row is read, or the last pieces could be missing.
  std::vector<Piece> sweep(const std::vector<Span*>& spans) {
    s->lineCnt = od->height - 1;
    prepareShading(f);
    startSweep(f, s->lineCnt);
    for (Span* sp : spans) visWiz(f, sp);
    visFlush(f);
    finishPix(f);
    return rig::row(od->height - 1);
  }
};

// Every piece over [4, 12) has the colour, the rest is background.
::testing::AssertionResult paints(const std::vector<Piece>& row, Rgba want) {
  for (const Piece& p : row) {
    // A piece that straddles x 4 or x 12 counts as outside and must be background, so paint
    // leaking over an edge fails.
    const bool inside = p.x0 >= fx(4) && p.x1 <= fx(12);
    const Rgba expect = inside ? want : rig::kBg;
    if (!(p.colour == expect))
      return ::testing::AssertionFailure() << "piece [" << p.x0 / 65536.0 << ", " << p.x1 / 65536.0 << ") is ("
                                           << int{p.colour.r} << ", " << int{p.colour.g} << ", "
                                           << int{p.colour.b} << ", " << int{p.colour.a} << ")";
  }
  // The loop accepts an empty row, so the pieces must also be shown to cover the full width of 64.
  return rig::tiles(row, fx(64));
}

enum Kind { kWall, kGlass, kEnter, kLeave };
struct Layer {
  Kind kind;
  double z;
  const uint8_t* colour = kBlack;  // of a face
  bool lateEntry = false;  // entered after the others: in front among equals
};

// The sweep darkens only if tstshadow finds a positive count, and then colshadow uses the
// magnitude of each entry. That is why a leaving grey face alone leaves the wall at 254, while the
// same kind of -1 entry next to a positive one takes the light from 32 to 23 and the wall to 123.
TEST(ShadowSweep, SurfacesInsideAVolumeLoseTheLight) {
  struct Case {
    std::vector<Layer> layers;
    Rgba want;
    const char* why;
  };
  const Case cases[] = {
      {{{kEnter, 2}, {kWall, 5}}, kDark, "behind an entering black face"},
      {{{kEnter, 2}, {kLeave, 3}, {kWall, 5}}, kLit, "behind the whole volume"},
      {{{kEnter, 2}, {kWall, 5}, {kLeave, 8}}, kDark, "the leaving face behind the wall is not counted"},
      {{{kEnter, 2, kGrey}, {kWall, 5}}, {134, 134, 134, 255}, "a quarter of the light"},
      {{{kEnter, 2, kThin}, {kEnter, 3, kThin}, {kWall, 5}}, {183, 183, 183, 255}, "two faces of alpha 64"},
      {{{kLeave, 2, kGrey}, {kWall, 5}}, kLit, "a count of -1 alone shadows nothing"},
      {{{kEnter, 2, kGrey}, {kLeave, 3, kThin}, {kWall, 5}}, {123, 123, 123, 255},
       "the -1 entry darkens along with the shadowed one"},
      {{{kWall, 5}, {kEnter, 5, kBlack, true}}, kLit, "a face lying on the surface does not shadow it"},
      {{{kEnter, 2, kGrey}, {kWall, 5}, {kEnter, 5, kBlack, true}}, {134, 134, 134, 255},
       "a face on the surface is skipped, the one in front still counts"},
      // Lit glass (254, 254, 254, 128) over the dark wall: 127 + (255 * 128 * 95) >> 16.
      {{{kGlass, 3}, {kEnter, 4}, {kWall, 6}}, {174, 174, 174, 255}, "glass in front of the face stays lit"},
      // Dark glass alone over the background: (95 * 128) >> 8.
      {{{kEnter, 2}, {kGlass, 5}, {kLeave, 8}}, {47, 47, 47, 128}, "glass alone inside a volume"},
      {{{kEnter, 2}, {kLeave, 3}, {kGlass, 5}}, {127, 127, 127, 128}, "glass alone behind a volume"},
      {{{kEnter, 2}, {kLeave, 3}}, rig::kBg, "faces alone draw nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Captured per case, since a face taken off the stack without a matching entry would print a
    // message even where the colours come out right.
    CapturedMessages log;
    SweepRig r;
    std::vector<Span*> early, late;
    for (const Layer& l : c.layers) {
      Span* sp = l.kind == kWall    ? r.surface(l.z)
                 : l.kind == kGlass ? r.surface(l.z, 128)
                                    : r.face(l.z, l.colour, l.kind == kEnter ? 1 : -1);
      (l.lateEntry ? late : early).push_back(sp);
    }
    // Late spans go in after the rest, wherever the table lists them, so a face at depth 5 enters
    // after the wall at depth 5.
    early.insert(early.end(), late.begin(), late.end());
    EXPECT_TRUE(paints(r.sweep(early), c.want));
    EXPECT_EQ(log.text(), "");
    const Rgba after = r.lights.base(0);
    EXPECT_EQ((Rgba{after.r, after.g, after.b, 0}), (Rgba{128, 128, 128, 0})) << "the light is restored";
  }
}

// Light 0 white, light 1 red, each with term 128 (t = 79): both lit give
// red 158 -> 253 and green, blue 79 -> 174; without light 1 every channel
// is 174; without light 0 green and blue have only the ambient 95.
TEST(ShadowSweep, FaceDarkensOnlyTheLightItNames) {
  struct Case {
    int16_t light;
    Rgba want;
  };
  const Case cases[] = {{0, {174, 95, 95, 255}}, {1, {174, 174, 174, 255}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.light);
    SweepRig r({{128, 128, 128, 255}, {128, 0, 0, 255}});
    EXPECT_TRUE(paints(r.sweep({r.face(2, kBlack, 1, c.light), r.surface(5, 255, 128)}), c.want));
  }
  // The control without a face: it shows that both lights reach the surface, so the differences
  // above come from the shadow.
  SweepRig lit({{128, 128, 128, 255}, {128, 0, 0, 255}});
  EXPECT_TRUE(paints(lit.sweep({lit.surface(5, 255, 128)}), {253, 174, 174, 255}));
}

TEST(ShadowSweep, MoreFacesThanTheStackHoldsStillCount) {
  SweepRig r;
  std::vector<Span*> spans;
  // 20 pairs of distinct colours entering in front: the stack grows to 24.
  std::vector<std::array<uint8_t, 4>> colours(20);
  // The colours differ just in alpha, 0 to 19, which is enough for 20 separate entries. With the
  // black face that makes 21, more than 16 and within 24.
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = {255, 255, 255, static_cast<uint8_t>(i)};
  for (size_t i = 0; i < colours.size(); ++i)
    spans.push_back(r.face(1.0 + 0.1 * static_cast<double>(i), colours[i].data(), 1));
  // Black brings the light to 0 whatever the 20 tints did before. As it comes last, it needs room
  // made by the growth, and losing it would leave the wall brighter than kDark.
  spans.push_back(r.face(3, kBlack, 1));
  spans.push_back(r.surface(5));
  EXPECT_TRUE(paints(r.sweep(spans), kDark));
  EXPECT_EQ(r.f->shadow.capacity, 24) << "set up with 16, grown by 8";
  EXPECT_EQ(r.f->shadow.used, 21);
}

// Whole frames: polygon lists through intake, pairing and the sweep.
struct FieldVert {
  double x, y;
  float z;
  float term = 0;
};
using Polygon = std::vector<FieldVert>;

// Files closed polygons of attribute i (the i-th of attrs) as one list.
void addList(rig::Rig& r, AttrList* attrs, const std::vector<std::pair<int16_t, Polygon>>& polys,
             uint16_t flags) {
  // Slots 0 and 1 hold x and y, slot 2 the first light term and slot 4 the depth. The others stay
  // 0.
  constexpr int kVars = 6;
  int total = 0;
  // One more vertex per polygon, because each is closed by repeating its first vertex.
  for (const auto& p : polys) total += static_cast<int>(p.second.size()) + 1;
  VertList* vl = newVertList(static_cast<int16_t>(total), kVars, 4, VL_FLOAT, 0);
  auto* v = reinterpret_cast<float*>(vl->data);
  SimplePolys* list = newSimplePolys(static_cast<int16_t>(polys.size()), static_cast<int16_t>(polys.size()), flags);
  const double w2 = r.od->width / 2.0, h2 = r.od->height / 2.0;
  int at = 0;
  for (size_t i = 0; i < polys.size(); ++i) {
    const Polygon& p = polys[i].second;
    const auto n = static_cast<int16_t>(p.size() + 1);
    // `at` is the index of the polygon's first vertex in the shared vertex list. It must be stored
    // before the inner loop moves it on.
    list->polys[i] = PolyRec{static_cast<int16_t>(i), polys[i].first, n, static_cast<int16_t>(at)};
    for (int k = 0; k < n; ++k, ++at) {
      const FieldVert& q = p[k % p.size()];
      float* row = v + static_cast<size_t>(at) * kVars;
      for (int j = 0; j < kVars; ++j) row[j] = 0.0f;
      // Raster positions become device coordinates from -1 to 1: in a frame 32 wide, x 8 gives 8 /
      // 16 - 1 = -0.5.
      row[0] = static_cast<float>(q.x / w2 - 1.0);
      row[1] = static_cast<float>(q.y / h2 - 1.0);
      row[2] = q.term;
      row[4] = q.z;
    }
  }
  bindListsToPL(list, attrs, vl, nullptr);
  addPolyListYSL(list, nullptr, nullptr, r.f);
}

// The corners always run the same way round, so the faces of a volume differ by their descriptor's
// polarity flag and not by their winding.
Polygon rect(double x0, double y0, double x1, double y1, float z, float term = 0) {
  return {{x0, y0, z, term}, {x1, y0, z, term}, {x1, y1, z, term}, {x0, y1, z, term}};
}

// Which colour each pixel of the row has: one letter per pixel, from a
// palette; '?' for a colour not in it.
std::string letters(const std::vector<Piece>& row, int width, const std::vector<std::pair<char, Rgba>>& palette) {
  std::string out(static_cast<size_t>(width), ' ');
  for (const Piece& p : row) {
    char c = '?';
    for (const auto& [letter, colour] : palette)
      if (colour == p.colour) c = letter;
    // A pixel gets the letter if the piece covers any part of it, and a later piece overwrites an
    // earlier one. A piece [8, 16) fills 8 to 15; pixels without a piece keep their blank.
    for (int x = p.x0 >> 16; x < width && (x << 16) < p.x1; ++x) out[static_cast<size_t>(x)] = c;
  }
  return out;
}

// A white gouraud floor over x 2..30, y 2..14 at depth 5, lit head on. Over
// x 8..16 a volume runs from depth 2 to 8, through the floor: the floor
// inside it is dark. Over x 20..26 a volume lies wholly in front (depths 1
// to 3): the floor behind it is lit. Both volumes span y 4..12.
TEST(ShadowFrame, FloorIsDarkOnlyWhereTheVolumeReachesThrough) {
  CapturedMessages log;
  rig::Rig r(32, 16);
  Lights lights({{128, 128, 128, 255}});
  takeRef(lights.list);
  r.s->rtLightList = lights.list;

  AttrList* floor = newAttrList(1, 0, 0);
  floor->entries[0].desc = shaderDesc(2, {255, 255, 255, 255});
  addList(r, floor, {{0, rect(2, 2, 30, 14, 5, 256)}}, PL_CLIPPED);

  // Entry 0 is the entering face and entry 1 the leaving one; the first number of each polygon
  // below picks between them. Over x 8..16 the count at the floor is 1, since the leaving face
  // lies deeper; over x 20..26 it is 1 - 1 = 0.
  AttrList* faces = newAttrList(2, 0, 0);
  faces->entries[0].desc = shaderDesc(6, {0, 0, 0, 255});
  faces->entries[1].desc = shaderDesc(6, {0, 0, 0, 255}, SHADOW_POLARITY);
  addList(r, faces,
          {{0, rect(8, 4, 16, 12, 2)}, {1, rect(8, 4, 16, 12, 8)}, {0, rect(20, 4, 26, 12, 1)},
           {1, rect(20, 4, 26, 12, 3)}},
          PL_CLIPPED | PL_MARK);

  int32_t progFreed = 0;
  aascan(r.f, nullptr, &progFreed);
  finishPix(r.f);
  const std::vector<std::pair<char, Rgba>> palette = {{'.', rig::kBg}, {'L', kLit}, {'D', kDark}};
  EXPECT_EQ(letters(rig::row(8), 32, palette), "..LLLLLLDDDDDDDDLLLLLLLLLLLLLL..");
  // Row 4 is the first row of the volumes, so the shadow must start there at full width.
  EXPECT_EQ(letters(rig::row(4), 32, palette), "..LLLLLLDDDDDDDDLLLLLLLLLLLLLL..");
  EXPECT_EQ(letters(rig::row(13), 32, palette), "..LLLLLLLLLLLLLLLLLLLLLLLLLLLL..") << "above the volumes";
  EXPECT_EQ(log.text(), "");
}

// The source tree, from the examples' directory (absolute, unlike a
// __FILE__ that a compiler cache may have made relative).
std::string sourceRoot() {
  const std::string examples = EXAMPLES_DIR;  // <root>/examples
  return examples.substr(0, examples.rfind('/'));
}

// One pixel of a native image file, counted from the top row.
Rgba pixelAt(const std::string& name, int32_t x, int32_t yFromTop) {
  // An unlikely colour, returned when the file cannot be opened or the pixel lies outside the
  // image, so that the comparison fails visibly.
  Rgba px{1, 2, 3, 4};
  Image* image = newImage(IMAGE_KIND_KEX);
  takeRef(image);
  if (image->mth->openImage(image, name.c_str(), 0) == 0 && image->mth->prepReadImage(image, 0) == 0 &&
      x < image->xres && yFromTop < image->yres) {
    std::vector<Rgba> row(static_cast<size_t>(image->xres));
    // Rows come one after the other from the top, so those above the wanted one are read into the
    // same buffer and overwritten.
    for (int32_t y = 0; y <= yFromTop; ++y)
      if (image->mth->fstrm2rgba8(image, image->xres, reinterpret_cast<uint8_t*>(row.data())) != image->xres)
        break;
    px = row[static_cast<size_t>(x)];
  }
  releaseRef(image);
  return px;
}

// examples/shadow.pac at 64 x 48 (x pixel = (device x + 1) * 32, row
// sampled at device y = row / 24 - 1): the default light, white, gives
// shading scale 128. The card's shadow on the floor is tinted
// (64, 64, 128) at density 96: k = 160, red and green 128 * 64 * 160 >> 16
// = 20, blue 40; the gouraud floor (term 256) is then 255 * (24 + 96) >> 8
// = 119 and 255 * (49 + 96) >> 8 = 144.
TEST(ShadowFrame, ExampleSceneRendersItsShadow) {
  TempDir dir;
  RunOptions opts;
  opts.env = {{"TAVELLE_SCREEN", dir.file("screen")}, {"STAMP", "STDOUT"}};
  // Removed so that settings in the tester's own environment do not reach the program.
  opts.unset = {"ERROR", "WINDOW_REND", "PRMSPATH"};
  opts.workDir = dir.path();
  const std::string out = dir.file("out.6tv");
  ProgramRun run = runProgram(POLYSCAN_PATH,
                              {"-D", "-R", "-r", "64", "48", "-f", "1", sourceRoot() + "/examples/shadow.pac", out},
                              opts);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  struct Want {
    int32_t x, row;
    Rgba colour;
    const char* why;
  };
  const Want want[] = {
      {35, 21, {119, 119, 144, 255}, "device (0.1, 0.1): inside the shadow"},
      {51, 9, {254, 254, 254, 255}, "device (0.6, 0.6): lit floor"},
      {40, 29, {254, 254, 254, 255}, "device (0.25, -0.25): the volume is behind the floor there"},
      {24, 17, {220, 50, 40, 255}, "device (-0.25, 0.25): the card"},
  };
  for (const Want& w : want) EXPECT_EQ(pixelAt(out, w.x, w.row), w.colour) << w.why;

  const char* order[] = {" cleanOutput\n", " OD\n", " ShadowStack\n", " AttrTypes\n"};
  size_t at = 0;
  for (const char* label : order) {
    // Each search starts where the previous label was found, so the labels must appear in this
    // order, with other output allowed between them.
    const size_t found = run.out.find(label, at);
    ASSERT_NE(found, std::string::npos) << label << " after offset " << at << " in\n" << run.out;
    at = found;
  }
}

}  // namespace
