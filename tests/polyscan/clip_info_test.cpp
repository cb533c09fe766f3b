/*
 * Checks how a clipping record turns into the values that take raster positions back to eye space,
 * and how clipping and bump count packets act on the render state. A rig::Rig supplies that state:
 * the tests install a ClipInfo directly or run a packet action on a body in memory, then read the
 * outcome from r.s and r.f. One test sends a whole packet file through the filter and scans the
 * result, where the order of the records decides the outcome. The last tests map a point to the
 * raster and back, and compare its eye height across filter types and y units.
 */
#include "polyscan/clip_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "polyscan/bump_cnt.h"
#include "polyscan/matrix.h"
#include "polyscan/view_port.h"
#include "scene/attr_list_packets.h"
#include "scene/hom_array_packets.h"
#include "scene/packet_context.h"
#include "scene/packet_filter.h"
#include "scene/poly_list_packets.h"
#include "scene/vert_list.h"
#include "scene/vert_list_packets.h"
#include "shading/un_do_persp.h"
#include "tests/polyscan/scan_rig.h"
#include "tests/runtime/test_support.h"

namespace {
using rig::fx;

// Encodes the default values with two overrides. Tests pass a different xScale for each body and
// later use it to tell which record is in force.
std::vector<uint8_t> clipBody(float xScale, float projection = 2.0f) {
  ClipInfo ci{};
  setDefaultClipInfo(&ci, 1.0f, 1.0f);
  ci.xScale = xScale;
  ci.projection = projection;
  std::vector<uint8_t> b(ci_at::size);
  encodeClipInfo(&ci, b.data());
  return b;
}

// Runs a packet action on one body held in a string stream; the bytes the
// action consumed come back in *used.
int runAction(int (*action)(Stream*, Stream*, const PacketHeader*, void*), std::vector<uint8_t> body, uint32_t numBytes, Frame* s, int32_t* used) {
  Stream* src = sOpenStream(body.data(), static_cast<int32_t>(body.size()), STREAM_READ);
  // The length in the header is given apart from the body's real size, so a test can make the two
  // disagree.
  PacketHeader h{{0, 0, 0}, numBytes};
  const int rc = action(src, nullptr, &h, s);
  *used = src->totBytes;
  closeStream(src);
  return rc;
}

// The offsets are half the raster, 320 and 240, and both scales are equal although the raster is
// not square. The scales may differ by rounding; the other values must be exact.
TEST(ClipInfo, DefaultsGiveThePerspectiveScreenToEyeValues) {
  rig::Rig r(640, 480);
  const EyeMap& e = r.s->eye;
  EXPECT_FLOAT_EQ(e.eyeXScale, 1.0f / 480);
  EXPECT_FLOAT_EQ(e.eyeYScale, 1.0f / 480);
  EXPECT_EQ(e.eyeXOffset, 320.0f);
  EXPECT_EQ(e.eyeYOffset, 240.0f);
  EXPECT_EQ(e.eyeZScale, -12682801.0f);
  EXPECT_EQ(e.eyeZOffset, 33029.12890625f);
  EXPECT_EQ(e.texDepthScale, 1.0f / 49152);
}

TEST(ClipInfo, ParallelProjectionMapsRasterToEyeLinearly) {
  rig::Rig r(640, 480);
  ClipInfo* ci = newClipInfo();
  setDefaultClipInfo(ci, 1, 1);
  ci->projection = 0.0f;
  ci->xScale = 2.0f;
  ci->xOffset = 1.0f;
  ci->zScale = 4.0f;
  ci->zOffset = 0.5f;
  const float texBefore = r.s->eye.texDepthScale;
  installClipInfo(r.s, ci);
  const EyeMap& e = r.s->eye;
  // Half the raster is 320, so the scale is 1 / (2 * 320). The offset on the next line is -(1 + 1)
  // * 65536 / 2 = -65536, in 16.16 units.
  EXPECT_EQ(e.eyeXScale, 1.0f / 640);
  EXPECT_EQ(e.eyeXOffset, -65536.0f);
  EXPECT_EQ(e.eyeYOffset, -32768.0f);
  // Depth is inverted in the same way: 1 / 4 here, and -0.5 * 65536 / 4 = -8192 for the offset.
  EXPECT_EQ(e.eyeZScale, 0.25f);
  EXPECT_EQ(e.eyeZOffset, -8192.0f);
  EXPECT_EQ(e.texDepthScale, texBefore) << "perspective only";
}

// A raster of more than 32768 rows holds y relative to its origin row; the
// eye positions are those of the row's true height, under both projections.
TEST(ClipInfo, TallRastersMapRowsFromTheirOriginToTheSameEyePositions) {
  rig::Rig r(16, 40000);
  const int32_t origin = r.s->viewPort->yOrigin;
  // Signed 16.16 numbers end just below 32768. With the origin at row 7233, the highest y tested,
  // 39999.75, is held as 32766.75, and rows below the origin are negative.
  ASSERT_EQ(origin, 40000 - 32767);
  const float h2 = 20000.0f;
  for (const float projection : {2.0f, 0.0f}) {
    SCOPED_TRACE(projection);
    ClipInfo* ci = newClipInfo();
    setDefaultClipInfo(ci, 1, 1);
    ci->projection = projection;
    // The two projections use different units, as the expected values below show: in parallel an
    // offset of 1 is half the raster's height, so 0.25 is 5000 rows, while in perspective it is
    // added to the row directly.
    ci->yOffset = projection == 0.0f ? 0.25f : 3.0f;
    installClipInfo(r.s, ci);
    const EyeMap& e = r.s->eye;
    for (const double y : {0.5, 100.25, 20000.0, 39999.75}) {
      SCOPED_TRACE(y);
      const int32_t xyz[3] = {fx(5.0), fx(y - origin), fx(0.5)};
      int32_t eye[3];
      double want;
      if (projection == 0.0f) {
        unDoXYZParallel(e, xyz, eye);
        // Worked out from the row's true height, without the origin, since the origin must cancel
        // out of the result.
        want = y * 65536.0 / (ci->yScale * h2) - (ci->yOffset + 1.0) * 65536.0 / ci->yScale;
      } else {
        PerspState persp{};
        unDoXYZPersp(e, xyz, eye, &persp);
        // The eye depth at raster depth 0.5, the same depth as in xyz. In perspective the eye
        // height grows with it.
        const double q = double(e.eyeZScale) / (0.5 - double(e.eyeZOffset));
        want = (y - (ci->yOffset + h2)) * q / (ci->yScale * h2) * 65536.0;
      }
      // Allows for float rounding in proportion to the value, plus two 16.16 units so that the
      // limit does not vanish near zero.
      EXPECT_NEAR(eye[1], want, std::abs(want) * 1e-5 + 2.0);
    }
  }
}

TEST(ClipInfo, ViewRotationIsBroughtToUnitScale) {
  rig::Rig r(64, 32);
  ClipInfo* ci = newClipInfo();
  setDefaultClipInfo(ci, 1, 1);
  const float m[4][4] = {{0, 2, 0, 7}, {-2, 0, 0, 8}, {0, 0, 2, 9}, {10, 11, 12, 1}};
  std::memcpy(ci->viewMatrix, m, sizeof m);
  installClipInfo(r.s, ci);
  // Each of the first three rows has length 2 in its rotation part, which is halved. The last
  // column and the last row stay as they were.
  const float want[4][4] = {{0, 1, 0, 7}, {-1, 0, 0, 8}, {0, 0, 1, 9}, {10, 11, 12, 1}};
  // Reads the object that was installed: the matrix is changed in place.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(ci->viewMatrix[i][j], want[i][j]) << i << "," << j;
}

TEST(ClipInfo, BodyRoundTripsFieldByField) {
  std::vector<uint8_t> b = clipBody(3.25f);
  // Rows take 16 bytes and elements 4, so this is row 2, column 3, which is checked after
  // decoding.
  le::storeF32(b.data(), ci_at::viewMatrix + 16 * 2 + 4 * 3, -5.5f);
  Stream* src = sOpenStream(b.data(), static_cast<int32_t>(b.size()), STREAM_READ);
  ClipInfo* ci = getClipInfoPac(src);
  closeStream(src);
  ASSERT_NE(ci, nullptr);
  EXPECT_EQ(ci->refCount, 0);
  EXPECT_EQ(ci->xScale, 3.25f);
  EXPECT_EQ(ci->zOffset, 33029.12890625f);
  EXPECT_EQ(ci->viewMatrix[2][3], -5.5f);
  std::vector<uint8_t> again(ci_at::size);
  encodeClipInfo(ci, again.data());
  // Compares the whole body, but a mix-up made alike in reading and writing would cancel out here;
  // the checks of single fields above cover that.
  EXPECT_EQ(again, b);
  freeClipInfo(ci);
}

TEST(ClipInfo, ReplacesUntilTheFirstPolygonList) {
  rig::Rig r(64, 32);
  int32_t used = 0;
  EXPECT_EQ(runAction(setupClipInfo, clipBody(3), ci_at::size, r.f, &used), 0);
  EXPECT_EQ(runAction(setupClipInfo, clipBody(4), ci_at::size, r.f, &used), 0);
  EXPECT_EQ(r.s->clipInfo->xScale, 4.0f) << "the second one is in force";
  // The raster is 64 wide, so its half is 32 and the scale becomes 1/128. The eye values must
  // follow the second record, not just the stored one.
  EXPECT_EQ(r.s->eye.eyeXScale, 1.0f / (4.0f * 32.0f));
  // Puts the state by hand where it stands once a replacement is no longer allowed.
  r.s->clipReplace = 0;
  EXPECT_EQ(runAction(setupClipInfo, clipBody(9), ci_at::size, r.f, &used), 0);
  // An ignored body must still be read to its end, or the next packet header would be taken from
  // the middle of it.
  EXPECT_EQ(used, static_cast<int32_t>(ci_at::size)) << "consumed";
  EXPECT_EQ(r.s->clipInfo->xScale, 4.0f) << "and ignored";
}

TEST(ClipInfo, BodyOfTheWrongSizeFailsOrIsPassedOver) {
  CapturedMessages messages;
  rig::Rig r(64, 32);
  int32_t used = 0;
  EXPECT_EQ(runAction(setupClipInfo, clipBody(3), 100, r.f, &used), 1);
  EXPECT_EQ(messages.text(), "setupClipInfo: packet body of 100 bytes, 112 expected\n");
  std::vector<uint8_t> longer = clipBody(5);
  // A longer body is accepted: the known 112 bytes are used and the 8 after them are read and
  // dropped.
  longer.resize(120, 0xee);
  EXPECT_EQ(runAction(setupClipInfo, longer, 120, r.f, &used), 0);
  EXPECT_EQ(used, 120);
  EXPECT_EQ(r.s->clipInfo->xScale, 5.0f);
  std::vector<uint8_t> cut = clipBody(6);
  // The header promises a full body but the stream ends after 60 bytes. The action must fail and
  // leave the earlier record, with scale 5, in force.
  cut.resize(60);
  EXPECT_EQ(runAction(setupClipInfo, cut, ci_at::size, r.f, &used), 1);
  EXPECT_EQ(r.s->clipInfo->xScale, 5.0f);
}

TEST(BumpCnt, ReservesTheLow16BitsAsASignedCount) {
  struct Case {
    uint32_t count;
    int32_t reserved;
  };
  // 0x10003 keeps only its low half, 3. As signed 16-bit numbers 0xffff is -1 and 0x8000 is
  // -32768, and a negative count reserves nothing.
  for (const Case c : {Case{5, 5}, Case{0x10003, 3}, Case{0, 0}, Case{0xffff, 0}, Case{0x8000, 0}}) {
    SCOPED_TRACE(c.count);
    rig::Rig r(16, 8);
    std::vector<uint8_t> body(bc_at::size, 0);
    le::storeU32(body.data(), bc_at::count, c.count);
    int32_t used = 0;
    EXPECT_EQ(runAction(bumpCntPac, body, bc_at::size, r.f, &used), 0);
    EXPECT_EQ(used, static_cast<int32_t>(bc_at::size));
    // Numbering starts at 1, so a count of 5 moves the next number to 6.
    EXPECT_EQ(r.f->polyID.nextID, 1 + c.reserved);
  }
}

TEST(ScreenMapping, DeviceCornersMapToTheRasterCorners) {
  rig::Rig r(640, 480);
  VertList* vl = newVertList(2, 5, 4, VL_FLOAT, 0);
  // Two vertices of five floats. Only x and y change: -1 goes to 0 and 1 to the full width or
  // height. The other three, depth included, must come through untouched.
  const float v[10] = {-1, -1, 7, 8, 0.25f, 1, 1, 7, 8, 0.5f};
  std::memcpy(vl->data, v, sizeof v);
  screenScale(vl, r.s);
  float out[10];
  std::memcpy(out, vl->data, sizeof out);
  const float want[10] = {0, 0, 7, 8, 0.25f, 640, 480, 7, 8, 0.5f};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], want[i]) << i;
  freeVertList(vl);
}

TEST(Matrix, ProductMayOverwriteAnOperand) {
  float a[4][4], b[4][4];
  setIdentity(a);
  setIdentity(b);
  a[0][1] = 2;
  b[1][3] = 3;
  b[2][2] = 5;
  catMatrix(a, b, a);
  // The only contribution is a[0][1] * b[1][3] = 2 * 3. The factors in the other order would give
  // 0 here, so this also fixes the order of the product.
  EXPECT_EQ(a[0][3], 6.0f);
  EXPECT_EQ(a[0][1], 2.0f);
  EXPECT_EQ(a[2][2], 5.0f);
  EXPECT_EQ(a[3][3], 1.0f);
}

// A whole file through the packet filter: clipping records before and after
// the first polygon list, bump counts around it.
TEST(PacketIntake, ClipAndBumpRecordsAroundAPolygonList) {
  PacketContext ctx;
  TempDir dir;
  const std::string path = dir.file("scene.pac");
  rig::Rig r(32, 16);
  {
    const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    Stream* dst = fOpenStream(fd, 4096, STREAM_WRITE);
    // Reserves a packet with a body of the given size and fills it through the returned pointer.
    auto small = [&](int major, const std::vector<uint8_t>& body) {
      uint8_t* p = putSmallPacket(dst, major, 0, 0, static_cast<uint32_t>(body.size()));
      std::memcpy(p, body.data(), body.size());
    };
    std::vector<uint8_t> bump(bc_at::size, 0);
    small(PAC_CLIPINFO, clipBody(3));
    small(PAC_CLIPINFO, clipBody(4));
    le::storeU32(bump.data(), bc_at::count, 5);
    small(PAC_BUMPCNT, bump);
    AttrList* al = r.shaders({rig::Rgba{1, 2, 3, 255}});
    Ref<AttrList> holdAl(al);
    ASSERT_EQ(putAttrListPac(dst, al, 0), 0);
    VertList* vl = newVertList(4, 6, 4, VL_FLOAT, 0);
    Ref<VertList> holdVl(vl);
    // The fourth vertex repeats the first, which closes the triangle; the polygon record below
    // therefore counts four vertices.
    const float v[24] = {-0.5f, -0.5f, 0, 0, 1, 0, 0.5f, -0.25f, 0, 0, 1, 0,
                         0.0f, 0.5f, 0, 0, 1, 0, -0.5f, -0.5f, 0, 0, 1, 0};
    std::memcpy(vl->data, v, sizeof v);
    ASSERT_EQ(putVertListPac(dst, vl, 0), 0);
    SimplePolys* pl = newSimplePolys(1, 1, PL_CLIPPED);
    Ref<SimplePolys> holdPl(pl);
    pl->polys[0] = PolyRec{0, 0, 4, 0};
    ASSERT_EQ(putPolyListPac(dst, pl, 0), 0);
    // Comes after the polygon list and so must have no effect, while the bump count that follows
    // still counts.
    small(PAC_CLIPINFO, clipBody(9));
    le::storeU32(bump.data(), bc_at::count, 3);
    small(PAC_BUMPCNT, bump);
    // Flushed and closed before the filter opens the same path, so that it finds the complete
    // file.
    ASSERT_EQ(flushStream(dst), 0);
    closeStream(dst);
    close(fd);
  }
  const PacketAction actions[] = {
      {PAC_ATTRLIST, 0xff, getALPac},      {PAC_VERTLIST, 0xff, getVLPac},   {PAC_SIMPLEPOLYS, 0xff, getPLPac},
      {PAC_CLIPINFO, 0xff, withArgument<setupClipInfo>},
      {PAC_BUMPCNT, 0xff, withArgument<bumpCntPac>},
      {0, 0, nullptr},
  };
  initPacketContext(&ctx, r.f);
  initGetPL(&ctx, withArgument<addPolyListYSL>);
  PacketFilter* filter = newPacketFilter(path.c_str(), nullptr, nullptr);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filterPackets(filter, actions, &ctx), 0);
  freePacketFilter(filter);
  freePacketContext(&ctx);

  EXPECT_EQ(r.s->clipInfo->xScale, 4.0f);
  EXPECT_EQ(r.f->polyID.currOffset, 7) << "5 reserved, 1 for the list, then 3 more";
  // The first bump moves the next number from 1 to 6, the polygon takes 6, and the second bump
  // reserves 7 to 9.
  EXPECT_EQ(r.f->polyID.nextID, 10);
  r.startLines();
  // Device heights of -0.5 and 0.5 are rows 4 and 12 of 16, so row 11 lies just under the top
  // corner and the polygon's edges are active.
  r.runTo(11);
  ASSERT_GT(r.s->activeBand->count, 0);
  EXPECT_EQ(r.s->activeBand->edges[0].id, 6);
  r.runTo(0);
  finishPix(r.f);
  const std::vector<rig::Piece>& row = rig::row(8);
  // Background, polygon, background: the row crosses the polygon in the middle.
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[1].colour, (rig::Rgba{1, 2, 3, 255}));
}

}  // namespace

namespace {
// Eye y of a point at device height ndcY on a raster of the filter type:
// mapped to the raster as the intake maps vertices, then back to the eye.
int32_t eyeYAt(int16_t filterType, float ndcY, bool parallel) {
  rig::Rig r(64, 48, 0, filterType);
  if (parallel) {
    ClipInfo* ci = newClipInfo();
    setDefaultClipInfo(ci, 1, 1);
    ci->projection = 0.0f;
    installClipInfo(r.s, ci);
  }
  VertList* vl = newVertList(1, 3, 4, VL_FLOAT, 0);
  takeRef(vl);
  const float v[3] = {0.25f, ndcY, 0.5f};
  std::memcpy(vl->data, v, sizeof v);
  screenScale(vl, r.s);
  float y;
  std::memcpy(&y, vl->data + 4, sizeof y);
  releaseRef(vl);
  // Y alone is scaled by this; x and depth stay in 16.16. Row 1.5 is 98304 with a step of 65536
  // and 6144 with a step of 4096.
  const float unit = static_cast<float>(r.s->viewPort->yStep);  // raster y units a row
  const int32_t xyz[3] = {fx(32.0), static_cast<int32_t>(std::lround(y * unit)), fx(0.5)};
  int32_t eye[3];
  const EyeMap& e = r.s->eye;
  if (parallel) {
    unDoXYZParallel(e, xyz, eye);
  } else {
    PerspState persp{};
    unDoXYZPersp(e, xyz, eye, &persp);
  }
  return eye[1];
}
}  // namespace

// The box filters move their raster down half an internal row; the screen
// to eye values follow, so a point maps back to the same eye height on
// every filter type's raster.
TEST(ClipInfo, EyeHeightOfAPointIsTheSameOnEveryFiltersRaster) {
  for (bool parallel : {false, true}) {
    for (float ndcY : {-0.8f, 0.1f, 0.77f}) {
      SCOPED_TRACE(testing::Message() << (parallel ? "parallel" : "perspective") << ", y " << ndcY);
      const int32_t want = eyeYAt(1, ndcY, parallel);
      // Filter type 1 is the reference. The limit of 8 is in 16.16 units, about 0.0001, and leaves
      // room only for rounding.
      for (int16_t type : {2, 4, 5, 6, 7, 8}) EXPECT_NEAR(eyeYAt(type, ndcY, parallel), want, 8) << "type " << type;
    }
  }
}

// The tallest rasters hold y in units of 1/4096 row, not 1/65536: the
// screen to eye values take y in those units, so a point maps back to the
// same eye height, to the bit where its raster y has no finer bits (device
// heights in 64ths here).
TEST(ClipInfo, EyeHeightOfAPointIsTheSameWithFewerFractionBits) {
  for (bool parallel : {false, true}) {
    // On 48 rows a 64th of device height is 3/8 of a row. -51/64 falls on 4.875 rows, which is the
    // whole number 19968 in 1/4096 rows, so nothing is rounded away.
    for (float ndcY : {-51.0f / 64, 7.0f / 64, 49.0f / 64}) {
      for (int16_t type : {1, 8}) {
        SCOPED_TRACE(testing::Message() << (parallel ? "parallel" : "perspective") << ", y " << ndcY << ", type "
                                        << type);
        const int32_t want = eyeYAt(type, ndcY, parallel);
        // Must be set before eyeYAt builds its rig, since the raster takes its step from there.
        forceRasterYStep(0, kOne1616 >> 4);
        const int32_t got = eyeYAt(type, ndcY, parallel);
        // The forced step outlasts the call, so it is taken back before the next round computes
        // its reference.
        forceRasterYStep(0, 0);
        EXPECT_EQ(got, want);
      }
    }
  }
}
