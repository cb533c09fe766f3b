// Where a model's textures and cameras put things, and what the programs
// say when a picture would come out empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/render/render_support.h"

namespace {

// A 4 x 4 texture of four quadrants, top row first: red, green over blue, white.
constexpr int kTexels = 4;
const uint8_t kQuadrant[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
const uint8_t* quadrantTexel(int x, int y) { return kQuadrant[(y >= 2) * 2 + (x >= 2)]; }

bool writeQuadrantPng(const std::string& path) {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < kTexels; ++y)
    for (int x = 0; x < kTexels; ++x) {
      const uint8_t* c = quadrantTexel(x, y);
      rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kTexels;
  image.height = kTexels;
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

// A square from -1 to 1 in the plane z = 0, the whole texture once across it.
std::string quadObj(const std::string& mtl) {
  return "mtllib " + mtl +
         "\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
         "usemtl m\nf 1/1/1 2/2/1 3/3/1 4/4/1\n";
}

// The picture a texel-exact bilinear lookup gives of the texture stretched
// over size x size pixels: pixel p's centre lies at texel coordinate
// (p + 0.5) * 4 / size - 0.5, texel i's centre at i; beyond the outer
// centres the texture repeats or holds its edge texels.
double expectedChannel(int px, int py, int size, bool clamp, int c) {
  auto axis = [&](int p, int* i0, int* i1, double* f) {
    double t = (p + 0.5) * kTexels / size - 0.5;
    if (clamp) t = std::fmin(std::fmax(t, 0.0), kTexels - 1.0);
    const double lo = std::floor(t);
    *f = t - lo;
    *i0 = (static_cast<int>(lo) + kTexels) % kTexels;
    *i1 = clamp ? std::min(*i0 + 1, kTexels - 1) : (*i0 + 1) % kTexels;
  };
  int x0, x1, y0, y1;
  double fx, fy;
  axis(px, &x0, &x1, &fx);
  axis(py, &y0, &y1, &fy);
  return (quadrantTexel(x0, y0)[c] * (1 - fx) + quadrantTexel(x1, y0)[c] * fx) * (1 - fy) +
         (quadrantTexel(x0, y1)[c] * (1 - fx) + quadrantTexel(x1, y1)[c] * fx) * fy;
}

class Placement : public RenderRun {
 protected:
  // Renders the quad head-on, filling a size x size picture exactly, lit
  // straight on from the eye; the texture is repeated or clamped.
  Picture quad(bool clamp, int size, std::string* err = nullptr) {
    EXPECT_TRUE(writeQuadrantPng(file("quad.png")));
    writeFile(file("quad.mtl"), std::string("newmtl m\nKd 1 1 1\nmap_Kd ") + (clamp ? "-clamp on " : "") + "quad.png\n");
    writeFile(file("quad.obj"), quadObj("quad.mtl"));
    const std::string s = std::to_string(size);
    const ProgramRun r = render({"-s", s, s, "--eye", "0", "0", "1", "--target", "0", "0", "0", "--fov", "90", "-l",
                                 "0", "0", "-1", "-b", "0", "0", "0", "quad.obj", "quad_pic.png"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (err != nullptr) *err = r.err;
    return readPng(file("quad_pic.png"));
  }
  // Pixels of the picture further than `tolerance` in any channel from the
  // expected picture (the 4-bit blend weights of the sampler allow 16).
  int misplaced(const Picture& p, bool clamp, int tolerance) {
    int bad = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        for (int c = 0; c < 3; ++c)
          if (std::fabs(p.at(x, y)[c] - expectedChannel(x, y, p.width, clamp, c)) > tolerance) {
            ++bad;
            break;
          }
    return bad;
  }
};

TEST_F(Placement, TexelsCoverTheirShareOfTheSurface) {
  for (bool clamp : {false, true}) {
    SCOPED_TRACE(clamp ? "clamped" : "repeating");
    for (int size : {32, 64}) {
      SCOPED_TRACE(size);
      const Picture p = quad(clamp, size);
      ASSERT_EQ(p.width, size);
      EXPECT_EQ(misplaced(p, clamp, 20), 0);
    }
  }
  // The clamped texture's last row and column are its own texels, not a
  // blend with the opposite edge; the repeating one blends half way there.
  const Picture clamped = quad(true, 32);
  const uint8_t* corner = clamped.at(31, 31);
  EXPECT_GT(corner[0], 230);
  EXPECT_GT(corner[1], 230);
  EXPECT_GT(corner[2], 230);
  const Picture repeated = quad(false, 32);
  EXPECT_NEAR(repeated.at(31, 16)[1], 128, 20) << "white blends with the blue of the left edge";
}

// The quad as glTF 2, its buffer inline, the texture beside it, with the
// sampler given (empty: none, which repeats).
std::string quadGltf(const std::string& sampler) {
  std::vector<uint8_t> bin;
  auto put = [&](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bin.insert(bin.end(), b, b + n);
  };
  const float positions[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  const float uvs[8] = {0, 1, 1, 1, 1, 0, 0, 0};  // glTF's t runs down the image
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  put(positions, sizeof positions);
  put(uvs, sizeof uvs);
  put(indices, sizeof indices);
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  for (size_t i = 0; i < bin.size(); i += 3) {
    uint32_t v = uint32_t(bin[i]) << 16;
    if (i + 1 < bin.size()) v |= uint32_t(bin[i + 1]) << 8;
    if (i + 2 < bin.size()) v |= bin[i + 2];
    b64 += kDigits[v >> 18 & 63];
    b64 += kDigits[v >> 12 & 63];
    b64 += i + 1 < bin.size() ? kDigits[v >> 6 & 63] : '=';
    b64 += i + 2 < bin.size() ? kDigits[v & 63] : '=';
  }
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"indices":2,"material":0}]}],
"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0},"metallicFactor":0}}],
"textures":[{"source":0)" + std::string(sampler.empty() ? "" : R"(,"sampler":0)") + R"(}],
"images":[{"uri":"quad.png"}],)" + (sampler.empty() ? std::string() : R"("samplers":[)" + sampler + "],") +
         R"("buffers":[{"byteLength":92,"uri":"data:application/octet-stream;base64,)" + b64 + R"("}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":32},
{"buffer":0,"byteOffset":80,"byteLength":12}],
"accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[-1,-1,0],"max":[1,1,0]},
{"bufferView":1,"componentType":5126,"count":4,"type":"VEC2"},
{"bufferView":2,"componentType":5123,"count":6,"type":"SCALAR"}]})";
}

TEST_F(Placement, GltfSamplersWrapAsTheyAsk) {
  ASSERT_TRUE(writeQuadrantPng(file("quad.png")));
  struct Case {
    const char* sampler;
    bool held;  // inside 0..1 a mirrored repeat holds its edge texels as clamping does
  };
  const Case cases[] = {
      {"", false},
      {R"({"wrapS":10497,"wrapT":10497})", false},
      {R"({"wrapS":33071,"wrapT":33071})", true},
      {R"({"wrapS":33648,"wrapT":33071})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sampler);
    writeFile(file("quad.gltf"), quadGltf(c.sampler));
    const ProgramRun r = render({"-s", "32", "32", "--eye", "0", "0", "1", "--target", "0", "0", "0", "--fov", "90",
                                 "-l", "0", "0", "-1", "-b", "0", "0", "0", "quad.gltf", "gltf.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Picture p = readPng(file("gltf.png"));
    ASSERT_EQ(p.width, 32);
    EXPECT_EQ(misplaced(p, c.held, 20), 0);
  }
}

TEST_F(Placement, TurntableOfAStoredCameraKeepsTheModelInView) {
  // The file's camera looks at the cube from afar; every frame shows it
  // near where the first does.
  const ProgramRun r =
      render({"-s", "64", "48", "--frames", "8", model("BLEND/BlenderDefault_271.blend"), "turn.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<Coverage> frames;
  for (int k = 0; k < 8; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "turn_%04d.png", k);
    const Picture p = readPng(file(name));
    ASSERT_EQ(p.width, 64) << name;
    frames.push_back(coverageOf(p));
    EXPECT_GT(frames.back().share, 0.01) << name;
    EXPECT_NEAR((frames.back().x0 + frames.back().x1) / 2.0, (frames[0].x0 + frames[0].x1) / 2.0, 6) << name;
    EXPECT_NEAR((frames.back().y0 + frames.back().y1) / 2.0, (frames[0].y0 + frames[0].y1) / 2.0, 6) << name;
  }
  const ProgramRun engine = render({"-s", "48", "36", "--frames", "48", "--frame-range", "20", "22",
                                    model("glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb"), "e.png"});
  EXPECT_EQ(engine.exitCode, 0) << engine.err;
}

struct DrawnCase {
  const char* file;
  const char* why;
};

TEST_F(Placement, ModelsThatCameOutEmptyAreDrawn) {
  const DrawnCase cases[] = {
      {"BLEND/BlenderDefault_250.blend", "vertex colours read as -1: the material's colour is used"},
      {"BLEND/BlenderDefault_250_Compressed.blend", "the same, compressed"},
      {"AMF/test1.amf", "a colour set of zeros where the file has none"},
  };
  for (const DrawnCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.why);
    const ProgramRun r = render({"-s", "64", "48", model(c.file), "pic.png"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Picture p = readPng(file("pic.png"));
    EXPECT_GT(coverageOf(p).share, 0.02);
    int opaque = 0;
    for (size_t i = 3; i < p.rgba.size(); i += 4) opaque += p.rgba[i] == 255;
    EXPECT_GT(opaque, 30);
  }
  // The UTF-16 file reads as triangles of no size: refused, saying why.
  const ProgramRun r = render({"-s", "64", "48", model("ASE/ThreeCubesGreen_UTF16LE.ASE"), "pic2.png"});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find("has zero area"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("UTF-16"), std::string::npos) << r.err;
}

TEST_F(Placement, NothingDrawnSaysWhy) {
  // Only the transparent material is used; the importer's default one is not.
  writeFile(file("clear.mtl"), "newmtl glass\nKd 1 1 1\nd 0\n");
  writeFile(file("clear.obj"), "mtllib clear.mtl\nv -1 -1 0\nv 1 -1 0\nv 0 1 0\nusemtl glass\nf 1 2 3\n");
  ProgramRun r = render({"-s", "32", "24", "clear.obj", "clear.png"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("WARNING every material of 'clear.obj' is fully transparent"), std::string::npos) << r.err;
  // A triangle seen exactly edge-on covers nothing.
  writeFile(file("edge.obj"), "v -1 0 -1\nv 1 0 -1\nv 0 0 1\nf 1 2 3\n");
  r = render({"-s", "32", "24", "--eye", "0", "0", "5", "--target", "0", "0", "0", "edge.obj", "edge.png"});
  EXPECT_EQ(r.exitCode, 4) << r.err;
  EXPECT_NE(r.err.find("WARNING nothing was drawn of 'edge.obj'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("seen edge-on"), std::string::npos) << r.err;
  r = run(MODELIMPORT_PATH, {"-e", "0", "0", "5", "-t", "0", "0", "0", "edge.obj", "edge.pac"});
  EXPECT_EQ(r.exitCode, 4) << r.err;
  EXPECT_NE(r.err.find("seen edge-on"), std::string::npos) << r.err;
}

TEST_F(Placement, FlatShadingLightsEachFacet) {
  // Seen from a corner, a flat-shaded cube shows three faces of three
  // shades, each face one colour.
  auto colourCounts = [](const Picture& p, int* opaque) {
    std::map<uint32_t, int> colours;
    *opaque = 0;
    for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
      if (p.rgba[i + 3] == 255) ++colours[p.rgba[i] << 16 | p.rgba[i + 1] << 8 | p.rgba[i + 2]], ++*opaque;
    std::vector<int> counts;
    for (const auto& [colour, n] : colours) counts.push_back(n);
    std::sort(counts.rbegin(), counts.rend());
    return counts;
  };
  writeFile(file("cube.obj"),
            "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
            "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n");
  ProgramRun r = render({"-s", "64", "48", "--flat", "-f", "NHNV", "--eye", "4", "3", "5", "cube.obj", "flat.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int opaque = 0;
  const std::vector<int> faces = colourCounts(readPng(file("flat.png")), &opaque);
  ASSERT_GE(faces.size(), 3u);
  EXPECT_GT(faces[2], opaque / 10) << "three faces of their own shades";
  EXPECT_GT(faces[0] + faces[1] + faces[2], opaque * 9 / 10) << "each face one colour";
  // A DXF file's colours are lit too, not drawn as a silhouette.
  r = render({"-s", "64", "48", model("DXF/wuson.dxf"), "dxf.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_GT(colourCounts(readPng(file("dxf.png")), &opaque).size(), 20u);
}

TEST_F(Placement, TextureTablesOfStandardOutputAreNamed) {
  ASSERT_TRUE(writeQuadrantPng(file("quad.png")));
  writeFile(file("quad.mtl"), "newmtl m\nKd 1 1 1\nmap_Kd quad.png\n");
  writeFile(file("quad.obj"), quadObj("quad.mtl"));
  ProgramRun r = run(MODELIMPORT_PATH, {"quad.obj", "-"});
  EXPECT_EQ(r.exitCode, 5) << r.err;
  EXPECT_NE(r.err.find("name them with -T"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
  EXPECT_FALSE(std::filesystem::exists(file("-_tex0.mip")));
  std::filesystem::create_directory(file("tables"));
  r = run(MODELIMPORT_PATH, {"-T", "tables/quad", "quad.obj", "-"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(r.out.empty());
  EXPECT_TRUE(std::filesystem::exists(file("tables/quad0.mip")));
  EXPECT_FALSE(std::filesystem::exists(file("-_tex0.mip")));
}

}  // namespace
