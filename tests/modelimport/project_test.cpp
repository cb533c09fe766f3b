// The perspective mapping and the clipping record that describes it.
#include "importer/project.h"

#include <gtest/gtest.h>

#include "importer/clip.h"
#include "polyscan/clip_info.h"
#include "scene/stream_bytes.h"

namespace {

// 64 x 48 raster, x scale 0.75 so that pixels are square, depth 1 to 9.
View testView() {
  // Value-initialised, so that members not set below are zero rather than indeterminate.
  View v{};
  v.right = {1, 0, 0};
  v.up = {0, 1, 0};
  v.forward = {0, 0, 1};
  v.eye = {0, 0, -5};
  v.nearZ = 1;
  v.farZ = 9;
  // 48 / 64 = 0.75, which gives xScale * width = yScale * height = 48.
  v.xScale = 0.75f;
  v.yScale = 1;
  v.width = 64;
  v.height = 48;
  return v;
}

// The values carried after the position are zero, as these tests look at the mapping of x, y and z
// alone.
ClipVert at(float x, float y, float z) { return {{x, y, z, 0, 0, 0}}; }

TEST(Projection, DepthRunsFromZeroAtNearToTheRangeAtFar) {
  const Projection p = projectionOf(testView());
  // zScale = 32767 / (1/9 - 1) = -36862.875; zOffset = 36862.875.
  EXPECT_FLOAT_EQ(p.zScale, -36862.875f);
  EXPECT_FLOAT_EQ(p.zOffset, 36862.875f);
  // At z = 1 the two terms cancel; at z = 9 they give -4095.875 + 36862.875 = 32767.
  EXPECT_NEAR(projectPoint(p, at(0, 0, 1)).depth, 0.0f, 0.01f);
  EXPECT_NEAR(projectPoint(p, at(0, 0, 9)).depth, kDepthRange, 0.01f);
  EXPECT_LT(projectPoint(p, at(0, 0, 2)).depth, projectPoint(p, at(0, 0, 3)).depth) << "nearer is smaller";
}

struct ProjectCase {
  const char* why;
  float x, y, z;
  float devX, devY, depth;
};
// The volume's corner at depth z has x = z / 0.75 and y = z, so z = 3 gives (4, 3). The last case
// lies just outside it: 0.75 * -4.001 / 3 = -1.00025, which has to come back as exactly -1.
const ProjectCase kCases[] = {
    // 0.75 * 1 / 2, 1 * 0.5 / 2, -36862.875 / 2 + 36862.875
    {"a point inside", 1, 0.5f, 2, 0.375f, 0.25f, 18431.4375f},
    {"on the axis", 0, 0, 4, 0, 0, 27647.15625f},
    {"the right top corner of the volume", 4, 3, 3, 1, 1, 24575.25f},
    {"rounding past a face is clamped", -4.001f, -3.001f, 3, -1, -1, 24575.25f},
};

TEST(Projection, MapsEyePointsToDeviceCoordinates) {
  const Projection p = projectionOf(testView());
  for (const ProjectCase& c : kCases) {
    SCOPED_TRACE(c.why);
    const DevicePoint d = projectPoint(p, at(c.x, c.y, c.z));
    EXPECT_FLOAT_EQ(d.x, c.devX);
    EXPECT_FLOAT_EQ(d.y, c.devY);
    // Floats between 16384 and 32768 are about 0.002 apart, so this allows roughly two steps of
    // rounding.
    EXPECT_NEAR(d.depth, c.depth, 0.004f);
  }
}

TEST(Projection, RendererRasterFormulaAgreesWithDeviceCoordinates) {
  // The renderer maps device x to (W/2) x + W/2; the record's own formula is
  // xScale (W/2) x / z + xOffset + W/2 with xOffset 0.
  const Projection p = projectionOf(testView());
  // Device x is 0.375 and y is 0.25, so the raster position is 32 * 0.375 + 32 = 44 and 24 * 0.25
  // + 24 = 30.
  const DevicePoint d = projectPoint(p, at(1, 0.5f, 2));
  EXPECT_FLOAT_EQ(32 * d.x + 32, p.xScale * 32 * 1 / 2 + 32);  // 44
  EXPECT_FLOAT_EQ(24 * d.y + 24, p.yScale * 24 * 0.5f / 2 + 24);  // 30
}

TEST(Projection, RecordHoldsEveryFieldAtItsOffset) {
  const Projection p = projectionOf(testView());
  uint8_t body[kClipInfoBytes];
  // Filled with a non-zero pattern first, so that a field the encoder leaves unwritten cannot pass
  // for a zero, as in the header words and the offsets.
  std::fill(body, body + kClipInfoBytes, 0xee);
  encodeProjection(p, body);
  EXPECT_EQ(le::loadU32(body, 0), 0u) << "object header not significant: zero";
  EXPECT_EQ(le::loadU32(body, 4), 0u);
  EXPECT_FLOAT_EQ(le::loadF32(body, ci_at::projection), 2.0f);
  EXPECT_FLOAT_EQ(le::loadF32(body, ci_at::screenxsize), 64.0f);
  EXPECT_FLOAT_EQ(le::loadF32(body, ci_at::screenysize), 48.0f);
  EXPECT_FLOAT_EQ(le::loadF32(body, ci_at::xScale), 0.75f);
  EXPECT_FLOAT_EQ(le::loadF32(body, ci_at::yScale), 1.0f);
  EXPECT_FLOAT_EQ(le::loadF32(body, ci_at::zScale), -36862.875f);
  EXPECT_FLOAT_EQ(le::loadF32(body, ci_at::xOffset), 0.0f);
  EXPECT_FLOAT_EQ(le::loadF32(body, ci_at::yOffset), 0.0f);
  EXPECT_FLOAT_EQ(le::loadF32(body, ci_at::zOffset), 36862.875f);
  EXPECT_FLOAT_EQ(le::loadF32(body, ci_at::texScale), 384.0f);
  // Identity rotation; the translation row moves the eye at z = -5 to the origin.
  const float want[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}};
  // The matrix is stored row by row, 16 bytes to a row and 4 to an entry: the 5 in want[3][2] lies
  // 56 bytes past viewMatrix.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_FLOAT_EQ(le::loadF32(body, ci_at::viewMatrix + 16 * i + 4 * j), want[i][j]) << i << ", " << j;
}

// Orthographic: the view 8 wide and 6 high (x scale 1/4, y scale 1/3),
// depth 1 to 9 taken linearly.
View orthoView() {
  View v = testView();
  v.ortho = true;
  v.xScale = 0.25f;
  v.yScale = 1.0f / 3;
  return v;
}

TEST(Projection, OrthographicMapsLinearlyAndSaysParallel) {
  const Projection p = projectionOf(orthoView());
  EXPECT_TRUE(p.ortho);
  // zScale = 32767 / 8, zOffset = -zScale * 1.
  EXPECT_FLOAT_EQ(p.zScale, 4095.875f);
  EXPECT_FLOAT_EQ(p.zOffset, -4095.875f);
  const DevicePoint d = projectPoint(p, at(2, 1.5f, 5));
  EXPECT_FLOAT_EQ(d.x, 0.5f);
  EXPECT_FLOAT_EQ(d.y, 0.5f);
  EXPECT_FLOAT_EQ(d.depth, 16383.5f);
  EXPECT_FLOAT_EQ(projectPoint(p, at(2, 1.5f, 7)).x, 0.5f) << "no division by depth";
  EXPECT_FLOAT_EQ(eyeDepthOf(p, d.depth), 5.0f);
  EXPECT_FLOAT_EQ(texFactor(p, 5), 1.0f) << "texture coordinates as they are";
  EXPECT_FLOAT_EQ(texFactor(projectionOf(testView()), 4), 384.0f * 128 / 4);
  EXPECT_FLOAT_EQ(eyeDepthOf(projectionOf(testView()), 27647.15625f), 4.0f);
  uint8_t body[kClipInfoBytes];
  encodeProjection(p, body);
  EXPECT_FLOAT_EQ(le::loadF32(body, ci_at::projection), 0.0f);
  EXPECT_FLOAT_EQ(le::loadF32(body, ci_at::xScale), 0.25f);
  EXPECT_FLOAT_EQ(le::loadF32(body, ci_at::zScale), 4095.875f);
  EXPECT_FLOAT_EQ(le::loadF32(body, ci_at::zOffset), -4095.875f);
  // The renderer's parallel screen-to-eye values bring the raster point
  // (16.16) back to the eye point: eye = X' / (xScale w2) - (xOffset + 1) 65536 / xScale.
  const float w2 = 32, h2 = 24;
  const float rx = (d.x + 1) * w2 * 65536, ry = (d.y + 1) * h2 * 65536, rz = d.depth * 65536;
  EXPECT_NEAR(rx / (p.xScale * w2) - 65536 / p.xScale, 2 * 65536.0f, 1.0f);
  EXPECT_NEAR(ry / (p.yScale * h2) - 65536 / p.yScale, 1.5f * 65536, 1.0f);
  EXPECT_NEAR(rz / p.zScale - p.zOffset * 65536 / p.zScale, 5 * 65536.0f, 4.0f);
}

TEST(Projection, OrthographicVolumeIsABox) {
  const ClipVolume box = clipVolumeOf(orthoView());
  // A triangle reaching past the right side (x = 4) at two depths is cut
  // at x = 4 at both; the perspective pyramid would cut at x = z / 0.75.
  const ClipVert tri[3] = {at(0, 0, 2), at(6, 0, 2), at(0, 0, 8)};
  ClipVert out[kMaxClipVerts];
  const int n = clipPolygon(box, tri, 3, out);
  ASSERT_EQ(n, 4);
  float most = 0;
  for (int k = 0; k < n; ++k) most = std::max(most, out[k].v[0]);
  EXPECT_FLOAT_EQ(most, 4.0f);
  const ClipVert high[3] = {at(0, 3.5f, 2), at(1, 3.5f, 2), at(0, 3.5f, 8)};
  EXPECT_EQ(clipPolygon(box, high, 3, out), 0) << "above the top (y = 3) at every depth";
}

}  // namespace
