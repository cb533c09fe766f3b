// Environment lookups: the cube map's faces, their centres and bilinear
// steps, rotations, and the one-dimensional table.
#include <gtest/gtest.h>

#include "shading/tables.h"
#include "tests/shading/shading_rig.h"
#include "tests/shading/table_files.h"

namespace {
using shrig::Rgba;
using shrig::whole;

constexpr int kFace = 5;  // odd: each face has a centre texel
// The face order of the map, left to right.
enum Face { kPlusY = 0, kMinusX = 1, kPlusZ = 2, kPlusX = 3, kMinusZ = 4, kMinusY = 5 };

// Every texel (face x 40, column x 4, row x 4 + 1) with the row counted from
// the top of the file, so a sample names the face and texel read.
tblfile::Level cubeLevel() {
  tblfile::Level l{6 * kFace, kFace, {}};
  for (int row = 0; row < kFace; ++row)
    for (int x = 0; x < 6 * kFace; ++x)
      append(l.texels, rgba(uint8_t(x / kFace * 40), uint8_t(x % kFace * 4), uint8_t(row * 4 + 1), 9));
  return l;
}
Rgba texelAt(int face, int column, int fileRow) {
  return {uint8_t(face * 40), uint8_t(column * 4), uint8_t(fileRow * 4 + 1), 77};
}

class Envir : public tblfile::TableFiles {
 protected:
  void SetUp() override {
    TableFiles::SetUp();
    shader_ = newObjectOf<Shader>();
  }
  void TearDown() override {
    freeBytes(shader_);
    TableFiles::TearDown();
  }
  bool loadCube() {
    if (!tblfile::writeMipMap(file("cube.mip"), {cubeLevel()})) return false;
    Table* t = load(attr(TU_ENVIR, "cube.mip"), TK_ENVIR);
    shader_->envTable = t;
    return t != nullptr;
  }
  Rgba look(int x, int y, int z, EnvRotation rotation = nullptr) {
    const Fix1616 v[3] = {whole(x), whole(y), whole(z)};
    shader_->envColour[3] = 77;
    sampleMipMapEnvir(shader_, rotation, v);
    return shrig::rgba(shader_->envColour);
  }
  Shader* shader_ = nullptr;
};

TEST_F(Envir, AxisVectorsHitTheCentreOfTheirFace) {
  ASSERT_TRUE(loadCube()) << messages();
  struct Case {
    int x, y, z;
    int face;
    const char* why;
  };
  const Case cases[] = {
      {0, 4096, 0, kPlusY, "+y"},   {-4096, 0, 0, kMinusX, "-x"}, {0, 0, 4096, kPlusZ, "+z"},
      {4096, 0, 0, kPlusX, "+x"},   {0, 0, -4096, kMinusZ, "-z"}, {0, -4096, 0, kMinusY, "-y"},
      {0, 0, 0, kMinusY, "the zero vector: the -y face's centre"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(look(c.x, c.y, c.z), texelAt(c.face, 2, 2));
  }
}

TEST_F(Envir, TheLargestComponentPicksTheFaceTiesGoingToYThenZ) {
  ASSERT_TRUE(loadCube()) << messages();
  struct Case {
    int x, y, z;
    int face;
    const char* why;
  };
  const Case cases[] = {
      {100, 0, -3000, kMinusZ, "z the larger"},
      {2000, 2000, 0, kPlusY, "x and y tie: y"},
      {0, -2000, 2000, kMinusY, "z and y tie: y"},
      {-2000, 0, 2000, kPlusZ, "x and z tie: z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(look(c.x, c.y, c.z).r, c.face * 40);
  }
}

TEST_F(Envir, FaceCoordinatesRunAlongTheirAxes) {
  ASSERT_TRUE(loadCube()) << messages();
  // Half way from the centre to an edge is a whole texel (face side 5);
  // texel rows count up from the file's bottom row.
  struct Case {
    int x, y, z;
    Rgba want;
    const char* why;
  };
  const Case cases[] = {
      {4096, 2048, -2048, texelAt(kPlusX, 3, 1), "+x: a = -z, b = y"},
      {4096, -2048, 2048, texelAt(kPlusX, 1, 3), "+x the other way"},
      {-4096, 0, 2048, texelAt(kMinusX, 3, 2), "-x: a = z"},
      {2048, 0, 4096, texelAt(kPlusZ, 3, 2), "+z: a = x"},
      {2048, 0, -4096, texelAt(kMinusZ, 1, 2), "-z: a = -x"},
      {-2048, 4096, -2048, texelAt(kPlusY, 1, 1), "+y: b = -z"},
      {2048, -4096, 2048, texelAt(kMinusY, 3, 1), "-y: b = z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(look(c.x, c.y, c.z), c.want);
  }
}

TEST_F(Envir, BilinearStepsWithinAFace) {
  ASSERT_TRUE(loadCube()) << messages();
  // a = 1/8 of the way right of the centre of +z: a' = 0x800, u = 0x9000,
  // U = 4 x 0x9000: column 2, fx = 4; the alpha is the shader's own.
  const Rgba got = look(512, 0, 4096);
  EXPECT_EQ(got.g, (8 * 12 + 12 * 4) >> 4);
  EXPECT_EQ(got.r, kPlusZ * 40) << "the neighbour is on the same face";
  EXPECT_EQ(got.a, 77);
  // Half a row up: V = 4 x 0x9000 as well: rows 2 and 3 of texel rows,
  // the file's rows 2 and 1.
  EXPECT_EQ(look(0, 512, 4096).b, (9 * 12 + 5 * 4) >> 4);
}

TEST_F(Envir, TheRotationTurnsTheVectorFirst) {
  ASSERT_TRUE(loadCube()) << messages();
  const float swapXY[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  EXPECT_EQ(look(4096, 0, 0, swapXY).r, kPlusY * 40);
  EXPECT_EQ(look(0, -4096, 0, swapXY).r, kMinusX * 40);
}

TEST_F(Envir, OneDimensionalTableIsIndexedByTheVectorsY) {
  Bytes entries;
  for (int i = 0; i < 1024; ++i) append(entries, rgba(uint8_t(i), uint8_t(i >> 8), 0, uint8_t(i % 7)));
  tblfile::writeOneD(file("sky.tbl"), KEXIMG_ONEDRGBA8, 1, 1024, entries);
  Table* t = load(attr(TU_ENVIR, "sky.tbl"), TK_ENVIR);
  ASSERT_NE(t, nullptr) << messages();
  shader_->envTable = static_cast<RGBA8Table*>(t)->rgba;
  auto entry = [](int i) { return Rgba{uint8_t(i), uint8_t(i >> 8), 0, uint8_t(i % 7)}; };
  auto oneD = [&](int y, EnvRotation r = nullptr) {
    const Fix1616 v[3] = {whole(3000), whole(y), whole(-3000)};
    sampleOneDEnvir(shader_, r, v);
    return shrig::rgba(shader_->envColour);
  };
  EXPECT_EQ(oneD(4096), entry(1023));
  EXPECT_EQ(oneD(-4096), entry(0));
  EXPECT_EQ(oneD(0), entry(512));
  EXPECT_EQ(oneD(-9), entry(510)) << "y >> 3 rounds down";
  const float xAsY[4][4] = {{1, 0, 0, 0}, {0.5f, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  EXPECT_EQ(oneD(4096, xAsY), entry((1500 >> 3) + 512));
}

TEST_F(Envir, ShortOneDimensionalTableHoldsItsLastEntry) {
  tblfile::writeOneD(file("short.tbl"), KEXIMG_ONEDRGBA8, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  Table* t = load(attr(TU_ENVIR, "short.tbl"), TK_ENVIR);
  ASSERT_NE(t, nullptr) << messages();
  shader_->envTable = static_cast<RGBA8Table*>(t)->rgba;
  const Fix1616 up[3] = {0, whole(4096), 0};
  sampleOneDEnvir(shader_, nullptr, up);
  EXPECT_EQ(shrig::rgba(shader_->envColour), (Rgba{5, 6, 7, 8}));
}

}  // namespace
