// Model and texture files that crash the import library or the readers, or
// make them allocate or loop without end: the programs answer "model
// unreadable" with the reason (or leave the texture out), and the child
// process that imports keeps within its limits; made normals cost time in
// proportion to the triangles.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "importer/isolated_import.h"
#include "importer/model_load.h"
#include "importer/texture_image.h"
#include "tests/runtime/test_support.h"
#include "tests/support/run_program.h"

namespace {

const char kTriangle[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

std::string plyHeader(const char* format, const char* vertices) {
  return std::string("ply\nformat ") + format + " 1.0\nelement vertex " + vertices +
         "\nproperty float x\nproperty float y\nproperty float z\nelement face 1\n"
         "property list uchar int vertex_indices\nend_header\n";
}

std::string collada(const std::string& nodes) {
  return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
         "version=\"1.4.1\">\n<library_visual_scenes><visual_scene id=\"s\">" +
         nodes + "</visual_scene></library_visual_scenes>\n<scene><instance_visual_scene url=\"#s\"/></scene>\n"
                 "</COLLADA>\n";
}

std::string repeated(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Hostile {
  const char* why;
  const char* name;
  std::string bytes;
  const char* reason;
};

class HostileModels : public testing::Test {
 protected:
  ProgramRun run(const char* program, const std::vector<std::string>& args) {
    RunOptions opts;
    opts.env = {{"TAVELLE_SCREEN", dir_.file("screen")}};
    opts.unset = {"ERROR", "STAMP", "WINDOW_REND", "PRMSPATH"};
    opts.workDir = dir_.path();
    return runProgram(program, args, opts);
  }
  TempDir dir_;
};

TEST_F(HostileModels, EachIsUnreadableWithItsReasonAndTheProgramLives) {
  writeFile(dir_.file("early.mtl"), "map_Kd t.png\nnewmtl a\nKd 1 1 1\n");
  const std::string binaryTail(60, '\0');
  const Hostile cases[] = {
      {"map_Kd before any newmtl", "early.obj", std::string("mtllib early.mtl\nusemtl a\n") + kTriangle,
       "the importer crashed"},
      {"a node that instances itself", "self.dae",
       collada("<node id=\"n\" name=\"n\"><instance_node url=\"#n\"/></node>"), "the importer crashed"},
      {"10,000 nested nodes", "deep.dae", collada(repeated("<node>", 10000) + repeated("</node>", 10000)),
       "the importer crashed"},
      {"binary PLY claiming 200 million vertices", "big.ply",
       plyHeader("binary_little_endian", "200000000") + binaryTail,
       "the PLY header claims 2400000001 bytes of elements, but 60 follow it"},
      {"ASCII PLY claiming 200 million vertices", "big_ascii.ply",
       plyHeader("ascii", "200000000") + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "the PLY header claims"},
      {"PLY of no known format claiming 200 million vertices", "odd.ply",
       plyHeader("binary_sideways", "200000000") + binaryTail, "the PLY header claims 600000001 bytes"},
      {"PLY header cut short", "cut.ply", "ply\nformat ascii 1.0\nelement vertex 3\nprop",
       "the PLY header has no end_header line"},
      {"the same, under another name", "cut.dat", "ply\nformat ascii 1.0\nelement vertex 3\nprop",
       "the PLY header has no end_header line"},
      {"OFF claiming 3.5 billion vertices", "many.off", "OFF\n3535235358 6 0\n-0.5 -0.5 0.5\n0.5 -0.5 0.5\n",
       "the OFF header claims 3535235358 vertices and 6 faces in 46 bytes"},
      {"a directory", "folder.obj", "", "it is a directory"},
  };
  std::filesystem::create_directory(dir_.file("folder.obj"));
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.why);
    if (*c.name != 'f') writeFile(dir_.file(c.name), c.bytes);
    const std::string expected = std::string("cannot load '") + c.name + "': " + c.reason;
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun i = run(MODELIMPORT_PATH, {c.name, "out.pac"});
    EXPECT_EQ(i.exitCode, 2) << i.err;
    EXPECT_EQ(i.err.rfind("modelimport: " + expected, 0), 0u) << i.err;
    const ProgramRun r = run(RENDER_PATH, {"-s", "32", "24", c.name, "out.png"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("tavelle-render: " + expected), std::string::npos) << r.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("out.pac")));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("out.png")));
  }
}

// Imports from many threads at once, while others allocate without pause:
// each import runs in a fresh child program, so that a crash of the
// import library costs only its own model and no lock another thread
// holds at the moment the child starts can stop it.
TEST_F(HostileModels, ManyThreadsImportAtOnceEachInAChildOfItsOwn) {
  writeFile(dir_.file("early.mtl"), "map_Kd t.png\nnewmtl a\nKd 1 1 1\n");
  writeFile(dir_.file("early.obj"), std::string("mtllib early.mtl\nusemtl a\n") + kTriangle);
  writeFile(dir_.file("good.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0.5\nf 1 2 3\nf 2 4 3\n");
  Model expected;
  ASSERT_EQ(loadModelInProcess(dir_.file("good.obj").c_str(), LoadOptions{}, &expected), 0);
  std::atomic<bool> done{false};
  std::vector<std::thread> busy;
  for (int i = 0; i < 3; ++i)
    busy.emplace_back([&done] {
      while (!done) {
        std::vector<std::unique_ptr<char[]>> blocks;
        for (int k = 0; k < 64; ++k) blocks.emplace_back(new char[size_t(64) << (k % 12)]);
      }
    });
  constexpr int kThreads = 8, kRounds = 3;
  std::atomic<int> crashed{0}, loaded{0}, wrong{0};
  testing::internal::CaptureStderr();
  std::vector<std::thread> importers;
  for (int t = 0; t < kThreads; ++t)
    importers.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        Model model;
        if ((t + r) % 2 == 0) {
          crashed += loadModel(dir_.file("early.obj").c_str(), &model) == 1;
        } else if (loadModel(dir_.file("good.obj").c_str(), &model) == 0) {
          ++loaded;
          wrong += model.tris.size() != expected.tris.size() ||
                   std::memcmp(model.tris[1].p, expected.tris[1].p, sizeof model.tris[1].p) != 0;
        }
      }
    });
  for (std::thread& t : importers) t.join();
  done = true;
  for (std::thread& t : busy) t.join();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(crashed, kThreads * kRounds / 2);
  EXPECT_EQ(loaded, kThreads * kRounds / 2);
  EXPECT_EQ(wrong, 0);
  size_t reports = 0;
  for (size_t at = err.find("the importer crashed"); at != std::string::npos; at = err.find("the importer crashed", at + 1))
    ++reports;
  EXPECT_EQ(reports, size_t(kThreads * kRounds / 2)) << err;
  EXPECT_EQ(err.find("WARNING"), std::string::npos) << err;
}

// Our own reader, which runs in the caller's process, takes only files whose
// reading keeps within the import's memory limit; a larger one goes to the
// child, which holds to the limit.
TEST_F(HostileModels, OurReaderKeepsWithinTheImportsMemoryLimit) {
  std::string ply = "ply\nformat binary_little_endian 1.0\nelement vertex 30000\nproperty float x\n"
                    "property float y\nproperty float z\nelement face 10000\n"
                    "property list uchar int vertex_indices\nend_header\n";
  for (int v = 0; v < 30000; ++v) {
    const float p[3] = {float(v % 3 == 1), float(v % 3 == 2), float(v / 3) * 0.001f};
    ply.append(reinterpret_cast<const char*>(p), sizeof p);
  }
  for (int f = 0; f < 10000; ++f) {
    const int32_t corners[3] = {3 * f, 3 * f + 1, 3 * f + 2};
    ply += char(3);
    ply.append(reinterpret_cast<const char*>(corners), sizeof corners);
  }
  writeFile(dir_.file("strip.ply"), ply);
  Model model;
  ASSERT_EQ(loadModel(dir_.file("strip.ply").c_str(), &model), 0);
  EXPECT_EQ(model.tris.size(), 10000u);
  const ImportLimits before = defaultImportLimits();
  setDefaultImportLimits({ply.size() * 2, 2});
  testing::internal::CaptureStderr();
  const int tight = loadModel(dir_.file("strip.ply").c_str(), &model);
  const std::string err = testing::internal::GetCapturedStderr();
  setDefaultImportLimits(before);
  // The child of so little memory cannot even start the library.
  EXPECT_EQ(tight, 1);
  EXPECT_NE(err.find("the importer"), std::string::npos) << err;
}

// The limits themselves, on files that pass the checks of their claims
// only because the checks are left out here.
TEST_F(HostileModels, TheChildKeepsWithinItsMemoryAndTime) {
  writeFile(dir_.file("big.ply"), plyHeader("binary_little_endian", "200000000") + std::string(60, '\0'));
  writeFile(dir_.file("cut.ply"), "ply\nformat ascii 1.0\nelement vertex 3\nprop");
  std::string why;
  EXPECT_EQ(checkModelClaims(dir_.file("big.ply").c_str(), &why), 1);
  Model model;
  testing::internal::CaptureStderr();
  ImportLimits limits{uint64_t{256} << 20, 2};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(loadModelIsolated(dir_.file("big.ply").c_str(), LoadOptions{}, limits, &model), 1);
  EXPECT_EQ(loadModelIsolated(dir_.file("cut.ply").c_str(), LoadOptions{}, limits, &model), 1);
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string err = testing::internal::GetCapturedStderr();
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator ends the child itself, after its report.
  const std::string memoryReason = "the importer stopped with exit status";
#else
  const std::string memoryReason = "the importer ran out of memory (limit 256 MB)";
#endif
  EXPECT_NE(err.find("'" + dir_.file("big.ply") + "': " + memoryReason), std::string::npos) << err;
  EXPECT_NE(err.find("'" + dir_.file("cut.ply") + "': the importer timed out after 2 s"), std::string::npos) << err;
  EXPECT_LT(took, std::chrono::seconds(15));
  EXPECT_TRUE(model.tris.empty());
}

// What comes back through the pipe is the model as loaded here, and a
// damaged answer is refused, never trusted.
TEST_F(HostileModels, TheModelComesBackWholeAndADamagedAnswerIsRefused) {
  writeFile(dir_.file("t.mtl"), "newmtl a\nKd 1 0.5 0.25\nmap_Kd t.png\n");
  writeFile(dir_.file("t.obj"), std::string("mtllib t.mtl\nusemtl a\nvt 0 0\nvt 1 0\nvt 0 1\n") +
                                    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1/1 2/2 3/3\nf 1/1 3/3 4/2\n");
  Model here, apart;
  ASSERT_EQ(loadModelInProcess(dir_.file("t.obj").c_str(), LoadOptions{}, &here), 0);
  ASSERT_EQ(loadModel(dir_.file("t.obj").c_str(), &apart), 0);
  std::vector<uint8_t> a, b;
  ASSERT_EQ(encodeModel(here, &a), 0);
  ASSERT_EQ(encodeModel(apart, &b), 0);
  EXPECT_EQ(a, b);
  ASSERT_EQ(apart.tris.size(), 2u);
  EXPECT_EQ(apart.textures.at(0).path, "t.png");
  const ModelMaterial& paint = apart.materials.at(apart.tris[0].material);
  EXPECT_EQ(paint.colour[0], 255);
  EXPECT_EQ(paint.colour[1], 128);
  EXPECT_EQ(paint.colour[2], 64);

  std::string why;
  Model back;
  EXPECT_EQ(decodeModel(a.data(), a.size() - 1, &back, &why), 1);
  EXPECT_TRUE(back.tris.empty());
  a.push_back(0);
  EXPECT_EQ(decodeModel(a.data(), a.size(), &back, &why), 1);
  EXPECT_EQ(why, "bytes follow its end");
  a.pop_back();
  std::vector<uint8_t> huge = a;
  huge[3] = 0x7f;  // the triangle count's top byte: far more than the bytes hold
  EXPECT_EQ(decodeModel(huge.data(), huge.size(), &back, &why), 1);
  Model wrong = here;
  wrong.tris[1].material = 5;
  std::vector<uint8_t> c;
  ASSERT_EQ(encodeModel(wrong, &c), 0);
  EXPECT_EQ(decodeModel(c.data(), c.size(), &back, &why), 1);
  EXPECT_EQ(why, "a triangle names no material");
  EXPECT_EQ(decodeModel(b.data(), b.size(), &back, &why), 0) << why;
}

}  // namespace

namespace {

// The made normals by their definition, corner by corner over every
// triangle of the model: the faces at the same point within the crease
// angle, and its own, summed in the order of the triangles.
std::vector<Vec3> bruteForceNormals(const Model& model, float creaseDegrees) {
  const float cosLimit = std::cos(creaseDegrees * 3.14159265358979f / 180.0f);
  std::vector<Vec3> face;
  for (const ModelTri& t : model.tris) face.push_back(cross(t.p[1] - t.p[0], t.p[2] - t.p[0]));
  std::vector<Vec3> out;
  for (size_t t = 0; t < model.tris.size(); ++t)
    for (const Vec3& p : model.tris[t].p) {
      Vec3 sum{};
      for (size_t o = 0; o < model.tris.size(); ++o) {
        bool here = false;
        for (const Vec3& q : model.tris[o].p) here |= q.x == p.x && q.y == p.y && q.z == p.z;
        if (here && (o == t || dot(normalise(face[o]), normalise(face[t])) >= cosLimit)) sum = sum + face[o];
      }
      out.push_back(normalise(length(sum) > 0 ? sum : face[t]));
    }
  return out;
}

// A cone of n sides around the y axis, its tip at the top, and its base.
std::string cone(int n, bool withBase) {
  std::string obj = "v 0 1 0\nv 0 0 0\n";
  for (int i = 0; i < n; ++i) {
    const double a = 2 * 3.14159265358979 * i / n;
    obj += "v " + std::to_string(std::cos(a)) + " 0 " + std::to_string(std::sin(a)) + "\n";
  }
  for (int i = 0; i < n; ++i) {
    const int a = 3 + i, b = 3 + (i + 1) % n;
    obj += "f 1 " + std::to_string(b) + " " + std::to_string(a) + "\n";
    if (withBase) obj += "f 2 " + std::to_string(a) + " " + std::to_string(b) + "\n";
  }
  return obj;
}

}  // namespace

// Where few triangles meet (a box, the tip of a cone of 48 or 200 sides, a
// triangle twice over) the normals are those of the definition to the bit;
// where thousands meet, within a few degrees of it.
TEST_F(HostileModels, MadeNormalsKeepTheirDefinition) {
  const struct {
    const char* why;
    std::string obj;
    float crease;
    bool exact;
  } cases[] = {
      {"box", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
              "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n",
       60, true},
      {"cone of 48 sides", cone(48, true), 60, true},
      {"cone of 200 sides, smooth", cone(200, true), 100, true},
      {"cone of 200 sides, sharp", cone(200, false), 1, true},
      {"a triangle twice and a sliver", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 0 0\nf 1 2 3\nf 1 2 3\nf 1 2 4\nf 3 3 3\n",
       60, true},
      {"the same, smooth over 120 degrees",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 0 0\nv 0 0 1\nf 1 2 3\nf 1 2 3\nf 1 2 4\nf 3 3 3\nf 1 5 2\n", 120, true},
      {"cone of 3000 sides", cone(3000, false), 60, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    writeFile(dir_.file("n.obj"), c.obj);
    LoadOptions options;
    options.creaseAngle = c.crease;
    Model model;
    ASSERT_EQ(loadModelInProcess(dir_.file("n.obj").c_str(), options, &model), 0);
    const std::vector<Vec3> expected = bruteForceNormals(model, c.crease);
    for (size_t t = 0; t < model.tris.size(); ++t)
      for (int k = 0; k < 3; ++k) {
        const Vec3 got = model.tris[t].n[k], want = expected[t * 3 + size_t(k)];
        if (c.exact) {
          ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "triangle " << t << " corner " << k;
        } else {
          ASSERT_GT(dot(got, want), std::cos(5 * 3.14159265f / 180)) << "triangle " << t << " corner " << k;
        }
      }
  }
}

// Points where a great many triangles meet cost time in proportion to
// them: a flat fan of 100,000, 100,000 copies of one triangle, and 200,000
// faces that are one point over and over.
TEST_F(HostileModels, MadeNormalsAreLinearInTheTriangles) {
  const int n = 100000;
  std::string fan = "v 0 0 0\n", copies = "v 0 0 0\nv 1 0 0\nv 0 1 0\n", points = copies + "f 1 2 3\n";
  for (int i = 0; i <= n; ++i) {
    const double a = 2 * 3.14159265358979 * i / n;
    fan += "v " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0\n";
  }
  for (int i = 0; i < n; ++i) fan += "f 1 " + std::to_string(i + 2) + " " + std::to_string(i + 3) + "\n";
  for (int i = 0; i < n; ++i) copies += "f 1 2 3\n";
  for (int i = 0; i < 2 * n; ++i) points += "f 1 1 1\n";
  for (const auto& [name, obj] : {std::pair{"fan.obj", fan}, {"copies.obj", copies}, {"points.obj", points}}) {
    SCOPED_TRACE(name);
    writeFile(dir_.file(name), obj);
    Model model;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(loadModelInProcess(dir_.file(name).c_str(), LoadOptions{}, &model), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    for (const ModelTri& t : model.tris) {
      const bool flat = length(cross(t.p[1] - t.p[0], t.p[2] - t.p[0])) > 0;
      for (const Vec3& v : t.n) ASSERT_NEAR(v.z, flat ? 1.0f : 0.0f, 1e-6f);
    }
  }
}

namespace {

std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string pngChunk(const std::string& type, const std::string& data, long claimed = -1) {
  const std::string body = type + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
  return be32(claimed < 0 ? uint32_t(data.size()) : uint32_t(claimed)) + body + be32(uint32_t(crc));
}

// A PNG of w x h 16-bit grey and alpha texels, (x * 4099 + y * 257, 65535 - x * 999), interlaced or not.
std::vector<uint8_t> greyPng(uint32_t w, uint32_t h, bool interlaced) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, 16, PNG_COLOR_TYPE_GRAY_ALPHA,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> rows(size_t(w) * h * 4);
  std::vector<png_bytep> at(h);
  for (uint32_t y = 0; y < h; ++y) {
    at[y] = rows.data() + size_t(y) * w * 4;
    for (uint32_t x = 0; x < w; ++x) {
      const uint16_t g = uint16_t(x * 4099 + y * 257), a = uint16_t(65535 - x * 999);
      uint8_t* p = at[y] + x * 4;
      p[0] = uint8_t(g >> 8), p[1] = uint8_t(g), p[2] = uint8_t(a >> 8), p[3] = uint8_t(a);
    }
  }
  png_write_image(png, at.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

// A texture name that is no texture file (a directory, a device that never
// ends, a FIFO nobody writes) or a PNG whose chunk claims 2 GB: the texture
// is left out with the reason, and quickly, with little memory.
TEST_F(HostileModels, TexturesThatAreNoTextureFilesAreLeftOut) {
  std::filesystem::create_directory(dir_.file("folder"));
  ASSERT_EQ(mkfifo(dir_.file("pipe").c_str(), 0600), 0);
  const std::string png48 = std::string("\x89PNG\r\n\x1a\n", 8) +
                            pngChunk("IHDR", be32(1) + be32(1) + std::string("\x08\x00\x00\x00\x00", 5)) +
                            be32(0x7ffffffe) + "tEXt" + std::string("Title\0ab", 7);
  ASSERT_EQ(png48.size(), 48u);
  writeFile(dir_.file("text.png"), png48);
  const struct {
    std::string texture;
    std::string message;
  } cases[] = {
      {"folder", "left out: '" + dir_.path() + "/folder' is not a regular file"},
      {"/dev/zero", "left out: '/dev/zero' is not a regular file"},
      {"pipe", "left out: '" + dir_.path() + "/pipe' is not a regular file"},
      {"text.png", "left out: '" + dir_.path() +
                       "/text.png': the tEXt chunk at offset 33 claims 2147483646 bytes, past the end of the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texture);
    writeFile(dir_.file("t.mtl"), "newmtl t\nKd 1 1 1\nmap_Kd " + c.texture + "\n");
    writeFile(dir_.file("t.obj"), "mtllib t.mtl\nusemtl t\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                  "f 1/1 2/2 3/3\n");
    // Without a sanitizer the run is held to 1 GB: reading /dev/zero to the
    // end, or the 2 GB chunk, cannot pass unseen.
#if defined(__SANITIZE_ADDRESS__)
    const ProgramRun r = run(MODELIMPORT_PATH, {dir_.file("t.obj"), dir_.file("t.pac")});
#else
    const ProgramRun r = run("/usr/bin/prlimit", {"--as=1000000000", MODELIMPORT_PATH, dir_.file("t.obj"),
                                                  dir_.file("t.pac")});
#endif
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("WARNING texture '" + c.texture + "' left out"), std::string::npos) << r.err;
  }
}

// Textures go through the PNG reader kexconv uses: any depth and colour
// type as 8-bit r, g, b, a, interlaced or not the same texels.
TEST_F(HostileModels, PngTexturesOfAnyLayoutDecodeAlike) {
  const std::vector<uint8_t> plain = greyPng(37, 23, false), interlaced = greyPng(37, 23, true);
  TextureImage a, b;
  ASSERT_EQ(decodeTextureBytes(plain.data(), plain.size(), "plain", &a), 0);
  ASSERT_EQ(decodeTextureBytes(interlaced.data(), interlaced.size(), "interlaced", &b), 0);
  ASSERT_EQ(a.width, 37);
  ASSERT_EQ(a.height, 23);
  EXPECT_EQ(a.rgba, b.rgba);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) {
      const uint8_t* p = &a.rgba[(size_t(y) * 37 + size_t(x)) * 4];
      const int g = (x * 4099 + y * 257) & 0xffff, alpha = 65535 - x * 999;
      // 16 bits to 8 rounded: (v * 255 + 32895) >> 16.
      const int g8 = (g * 255 + 32895) >> 16, a8 = (alpha * 255 + 32895) >> 16;
      ASSERT_EQ(p[0], g8) << x << "," << y;
      ASSERT_EQ(p[1], g8);
      ASSERT_EQ(p[2], g8);
      ASSERT_EQ(p[3], a8);
    }
}
