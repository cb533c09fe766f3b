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

enum class Wrap { repeat, clamp, mirror };

// A square from -1 to 1 in the plane z = 0, its texture coordinates running
// from lo to hi along u and v.
std::string quadObj(const std::string& mtl, double lo = 0, double hi = 1) {
  const std::string l = std::to_string(lo), h = std::to_string(hi);
  return "mtllib " + mtl + "\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt " + l + " " + l + "\nvt " + h + " " + l +
         "\nvt " + h + " " + h + "\nvt " + l + " " + h + "\nvn 0 0 1\nusemtl m\nf 1/1/1 2/2/1 3/3/1 4/4/1\n";
}

// The quad as glTF 2, its buffer inline, the texture beside it, with the
// sampler given (empty: none, which repeats).
std::string quadGltf(const std::string& sampler, float lo = 0, float hi = 1) {
  std::vector<uint8_t> bin;
  auto put = [&](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bin.insert(bin.end(), b, b + n);
  };
  const float positions[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  const float uvs[8] = {lo, 1 - lo, hi, 1 - lo, hi, 1 - hi, lo, 1 - hi};  // glTF's t runs down the image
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

// The picture a texel-exact bilinear lookup gives of the quad filling
// size x size pixels, its coordinates running from lo to hi: at pixel p's
// centre the coordinate (across the image: u, and 1 - v down it) is
// q = lo + (hi - lo) (p + 0.5) / size, which lies at texel coordinate
// q * 4 - 0.5, texel i's centre at i. The texture repeats, or holds its
// edge texels beyond the outer centres, or does so after folding q into
// 0..1 (mirrored).
double expectedChannel(int px, int py, int size, Wrap wrap, double lo, double hi, int c) {
  auto axis = [&](double q, int* i0, int* i1, double* f) {
    if (wrap == Wrap::mirror) {
      const double m = q - 2 * std::floor(q / 2);
      q = m <= 1 ? m : 2 - m;
    }
    double t = q * kTexels - 0.5;
    if (wrap != Wrap::repeat) t = std::fmin(std::fmax(t, 0.0), kTexels - 1.0);
    const double base = std::floor(t);
    *f = t - base;
    *i0 = ((static_cast<int>(base) % kTexels) + kTexels) % kTexels;
    *i1 = wrap != Wrap::repeat ? std::min(*i0 + 1, kTexels - 1) : (*i0 + 1) % kTexels;
  };
  int x0, x1, y0, y1;
  double fx, fy;
  axis(lo + (hi - lo) * (px + 0.5) / size, &x0, &x1, &fx);
  axis(1 - hi + (hi - lo) * (py + 0.5) / size, &y0, &y1, &fy);
  return (quadrantTexel(x0, y0)[c] * (1 - fx) + quadrantTexel(x1, y0)[c] * fx) * (1 - fy) +
         (quadrantTexel(x0, y1)[c] * (1 - fx) + quadrantTexel(x1, y1)[c] * fx) * fy;
}

class Placement : public RenderRun {
 protected:
  // Renders the model (a quad) head-on, filling a size x size picture
  // exactly, lit straight on from the eye.
  // Orthographic, the field spans the same square at the target.
  Picture headOn(const std::string& modelFile, int size, bool ortho = false) {
    EXPECT_TRUE(writeQuadrantPng(file("quad.png")));
    const std::string s = std::to_string(size);
    std::vector<std::string> args{"-s", s, s, "--eye", "0", "0", "1", "--target", "0", "0", "0", "--fov", "90", "-l",
                                  "0", "0", "-1", "-b", "0", "0", "0", modelFile, "quad_pic.png"};
    if (ortho) args.insert(args.begin(), "--ortho");
    const ProgramRun r = render(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readPng(file("quad_pic.png"));
  }
  Picture objQuad(bool clamp, int size, double lo = 0, double hi = 1, bool ortho = false) {
    writeFile(file("quad.mtl"), std::string("newmtl m\nKd 1 1 1\nmap_Kd ") + (clamp ? "-clamp on " : "") + "quad.png\n");
    writeFile(file("quad.obj"), quadObj("quad.mtl", lo, hi));
    return headOn("quad.obj", size, ortho);
  }
  // Pixels of the picture further than `tolerance` in any channel from the
  // expected picture: the sampler's 4-bit blend weights are up to 1/16 off along
  // each axis, 32 of 255 between opposite colours.
  int misplaced(const Picture& p, Wrap wrap, int tolerance, double lo = 0, double hi = 1) {
    int bad = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        for (int c = 0; c < 3; ++c)
          if (std::fabs(p.at(x, y)[c] - expectedChannel(x, y, p.width, wrap, lo, hi, c)) > tolerance) {
            ++bad;
            break;
          }
    return bad;
  }
};

TEST_F(Placement, TexelsCoverTheirShareOfTheSurface) {
  struct Case {
    bool clamp;
    int size;
    double lo, hi;
  };
  const Case cases[] = {{false, 32, 0, 1}, {false, 64, 0, 1}, {true, 32, 0, 1},
                        {true, 64, 0, 1},  {false, 64, -1, 1}, {true, 64, -0.5, 1.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.clamp ? "clamped " : "repeating ") << c.size << " from " << c.lo << " to "
                                    << c.hi);
    const Picture p = objQuad(c.clamp, c.size, c.lo, c.hi);
    ASSERT_EQ(p.width, c.size);
    EXPECT_EQ(misplaced(p, c.clamp ? Wrap::clamp : Wrap::repeat, 32, c.lo, c.hi), 0);
  }
  // The clamped texture's last row and column are its own texels, not a
  // blend with the opposite edge; the repeating one blends half way there.
  const Picture clamped = objQuad(true, 32);
  const uint8_t* corner = clamped.at(31, 31);
  EXPECT_GT(corner[0], 230);
  EXPECT_GT(corner[1], 230);
  EXPECT_GT(corner[2], 230);
  const Picture repeated = objQuad(false, 32);
  EXPECT_NEAR(repeated.at(31, 16)[1], 128, 20) << "white blends with the blue of the left edge";
}

// Seen orthographically, the texture is not divided by depth: a quad
// facing the camera shows the same hand-computed picture as in perspective,
// and nearly the same pixels.
TEST_F(Placement, OrthographicTexelsSitWhereThePerspectiveOnesDo) {
  struct Case {
    bool clamp;
    int size;
    double lo, hi;
  };
  const Case cases[] = {{false, 32, 0, 1}, {false, 64, -1, 1}, {true, 64, -0.5, 1.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.clamp ? "clamped " : "repeating ") << c.size << " from " << c.lo << " to "
                                    << c.hi);
    const Picture ortho = objQuad(c.clamp, c.size, c.lo, c.hi, true);
    ASSERT_EQ(ortho.width, c.size);
    EXPECT_EQ(misplaced(ortho, c.clamp ? Wrap::clamp : Wrap::repeat, 32, c.lo, c.hi), 0);
    const Picture persp = objQuad(c.clamp, c.size, c.lo, c.hi, false);
    ASSERT_EQ(persp.rgba.size(), ortho.rgba.size());
    int worst = 0;
    double sum = 0;
    for (size_t i = 0; i < ortho.rgba.size(); ++i) {
      const int d = std::abs(int(ortho.rgba[i]) - int(persp.rgba[i]));
      worst = std::max(worst, d);
      sum += d;
    }
    EXPECT_LE(worst, 24);
    EXPECT_LT(sum / ortho.rgba.size(), 1.0);
  }
}

TEST_F(Placement, SmallerMipLevelsStayCentredAndClamped) {
  // A white square centred on a black 64 x 64 texture, seen head-on at
  // sizes that draw from the smaller levels: the picture is as symmetric
  // as the texture, left to right and top to bottom.
  constexpr int kSide = 64;
  std::vector<uint8_t> rgba;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const uint8_t v = x >= 16 && x < 48 && y >= 16 && y < 48 ? 255 : 0;
      rgba.insert(rgba.end(), {v, v, v, 255});
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSide;
  image.height = kSide;
  image.format = PNG_FORMAT_RGBA;
  ASSERT_NE(png_image_write_to_file(&image, file("square.png").c_str(), 0, rgba.data(), 0, nullptr), 0);
  writeFile(file("square.mtl"), "newmtl m\nKd 1 1 1\nmap_Kd square.png\n");
  writeFile(file("square.obj"), quadObj("square.mtl"));
  for (int size : {16, 24, 32, 48, 64, 96}) {
    SCOPED_TRACE(size);
    const Picture p = headOn("square.obj", size);
    ASSERT_EQ(p.width, size);
    int worst = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const int v = p.at(x, y)[0];
        worst = std::max({worst, std::abs(v - p.at(size - 1 - x, y)[0]), std::abs(v - p.at(x, size - 1 - y)[0])});
      }
    EXPECT_LE(worst, 32);
  }
  // Red left of blue, clamped: the outer columns stay their own colour at
  // the smaller levels too, with no blend across the far edge.
  rgba.clear();
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) rgba.insert(rgba.end(), {uint8_t(x < 32 ? 255 : 0), 0, uint8_t(x < 32 ? 0 : 255), 255});
  ASSERT_NE(png_image_write_to_file(&image, file("halves.png").c_str(), 0, rgba.data(), 0, nullptr), 0);
  writeFile(file("halves.mtl"), "newmtl m\nKd 1 1 1\nmap_Kd -clamp on halves.png\n");
  writeFile(file("halves.obj"), quadObj("halves.mtl"));
  for (int size : {16, 32, 64}) {
    SCOPED_TRACE(size);
    const Picture p = headOn("halves.obj", size);
    ASSERT_EQ(p.width, size);
    for (int y = 0; y < size; ++y) {
      EXPECT_LE(p.at(0, y)[2], 8) << "row " << y;
      EXPECT_LE(p.at(size - 1, y)[0], 8) << "row " << y;
    }
  }
}

TEST_F(Placement, GltfSamplersWrapAsTheyAsk) {
  struct Case {
    const char* sampler;
    Wrap wrap;
    float lo, hi;
  };
  const Case cases[] = {
      {"", Wrap::repeat, 0, 1},
      {R"({"wrapS":10497,"wrapT":10497})", Wrap::repeat, -1, 1},
      {R"({"wrapS":33071,"wrapT":33071})", Wrap::clamp, -0.5f, 1.5f},
      {R"({"wrapS":33648,"wrapT":33648})", Wrap::mirror, -1, 2},
      {R"({"wrapS":33648,"wrapT":33071})", Wrap::clamp, 0, 1},  // inside 0..1 a mirror holds its edges
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sampler << " from " << c.lo << " to " << c.hi);
    writeFile(file("quad.gltf"), quadGltf(c.sampler, c.lo, c.hi));
    const Picture p = headOn("quad.gltf", 64);
    ASSERT_EQ(p.width, 64);
    EXPECT_EQ(misplaced(p, c.wrap, 32, c.lo, c.hi), 0);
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
