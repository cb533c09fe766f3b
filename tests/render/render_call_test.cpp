/*
 * Renders inside the test's own process through calls that return a status and fill a picture in
 * memory, where a program would exit and write a file. The tests check both sides of that
 * contract: success gives code 0 and the pixels, failure gives a code, messages and an empty
 * picture, and later calls still work. Input comes from a mesh file, from packet scenes damaged on
 * purpose, or from arrays turned into a model first. The calls are set up once before the first
 * test, and calls running at the same time are compared with the same calls made one by one.
 */
#include "render/render_call.h"

#include "render/mesh_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kCrate = std::string(EXAMPLES_DIR) + "/models/crate.obj";
const std::string kShowcase = std::string(EXAMPLES_DIR) + "/showcase.pac";

class RenderCall : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the setup is finished before any test starts threads that
  // render.
  static void SetUpTestSuite() { initRenderCalls(); }
  void TearDown() override {
    // Every test has a fixture object of its own, so this removes just the files that the finished
    // test wrote.
    for (const std::string& f : files_) std::remove(f.c_str());
  }
  // A copy of the showcase scene with its bytes from `at` on changed.
  std::string damaged(size_t at, size_t keep) {
    // At most 64 bytes change, and then the copy is cut to `keep` bytes. damaged(200, 1 << 30)
    // alters bytes 200 to 263 and keeps the length; damaged(1 << 30, 300) alters nothing and keeps
    // the first 300 bytes.
    std::ifstream in(kShowcase, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With both numbers past the end the copy would equal the original, and the test would prove
    // nothing.
    EXPECT_TRUE(at < bytes.size() || keep < bytes.size());
    // Mixing in the position makes the bytes differ from one another: byte 200 (0xC8) becomes
    // 0x6D.
    for (size_t i = at; i < bytes.size() && i < at + 64; ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
    // The minimum keeps a large `keep` from growing the file with zeros.
    bytes.resize(std::min(bytes.size(), keep));
    // The process number keeps test programs running side by side apart, and the count of files so
    // far keeps the copies within one test apart.
    std::string path = ::testing::TempDir() + "damaged_" + std::to_string(::getpid()) + "_" +
                       std::to_string(files_.size()) + ".pac";
    // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
    // closed before its path is handed out.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    files_.push_back(path);
    return path;
  }
  std::vector<std::string> files_;
};

TEST_F(RenderCall, AModelRendersIntoStraightColour) {
  RenderedPicture picture;
  const RenderStatus status = renderFileCall({"-s", "64", "48", "-j", "3"}, kCrate, &picture);
  ASSERT_EQ(status.code, 0) << status.messages;
  EXPECT_EQ(picture.width, 64);
  EXPECT_EQ(picture.height, 48);
  ASSERT_EQ(picture.rgba.size(), 64u * 48u * 4u);
  size_t covered = 0, empty = 0;
  for (size_t i = 0; i < picture.rgba.size(); i += 4) {
    const uint8_t a = picture.rgba[i + 3];
    covered += a == 255;
    // Straight colour: a pixel without coverage holds no colour.
    if (a == 0) empty += picture.rgba[i] == 0 && picture.rgba[i + 1] == 0 && picture.rgba[i + 2] == 0;
    else if (a == 255) continue;
  }
  // At least an eighth of the frame, more than 384 of its 3072 pixels, has to be fully opaque.
  EXPECT_GT(covered, 64u * 48u / 8) << "the crate fills a good part of the frame";
  EXPECT_GT(empty, 0u);
}

// Each failure gives the program's exit code and its message, and the
// caller goes on (the sanitizer build's leak check sees what is left).
TEST_F(RenderCall, FailuresReturnTheProgramsCodeAndMessage) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string model;
    // A 0 does not stand for success here: it marks a row that must fail, but with whatever code.
    int code;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"missing model", {}, "/nonexistent/model.obj", 2, "cannot load"},
      {"missing packet file", {}, "/nonexistent/scene.pac", 34, "cannot open"},
      {"bad size", {"-s", "0", "10"}, kCrate, 1, "the size"},
      {"unknown option", {"--sparkle"}, kCrate, 1, "unknown option"},
      {"a program's option", {"--frames", "3"}, kCrate, 1, "not of a picture in memory"},
      {"camera on the target", {"--eye", "0", "0", "0", "--target", "0", "0", "0"}, kCrate, 3, ""},
      {"nothing in view", {"--eye", "0", "0", "50", "--target", "0", "0", "100"}, kCrate, 4, "in view"},
      {"missing sky image", {"--sky-image", "/nonexistent/sky.hdr"}, kCrate, 6, "cannot open"},
      {"damaged packets", {"-s", "32", "24"}, damaged(200, 1 << 30), 35, "getVertList"},
      {"cut packets", {"-s", "32", "24", "-j", "4"}, damaged(1 << 30, 300), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderedPicture picture;
    const RenderStatus status = renderFileCall(c.options, c.model, &picture);
    if (c.code != 0) {
      EXPECT_EQ(status.code, c.code) << status.messages;
    } else {
      EXPECT_NE(status.code, 0) << status.messages;
    }
    EXPECT_FALSE(status.messages.empty());
    EXPECT_NE(status.messages.find(c.says), std::string::npos) << status.messages;
    // A failed call must not hand out a partly drawn picture.
    EXPECT_TRUE(picture.rgba.empty());
  }
  // And a good call after them all works as before.
  RenderedPicture picture;
  EXPECT_EQ(renderFileCall({"-s", "32", "24"}, kCrate, &picture).code, 0);
}

// Three sets of options, differing in size, format or thread count, are rendered alone first; then
// each runs twice at once, beside a call that fails. Any state shared between calls would show as
// a changed picture or a stray message.
TEST_F(RenderCall, CallsOnSeveralThreadsGiveThePicturesOfOneAtATime) {
  const std::vector<std::vector<std::string>> options = {
      {"-s", "80", "60", "-j", "2"}, {"-s", "80", "60", "-f", "AHSV", "-j", "1"}, {"-s", "50", "70", "-j", "3"}};
  std::vector<RenderedPicture> alone(options.size());
  for (size_t i = 0; i < options.size(); ++i) ASSERT_EQ(renderFileCall(options[i], kCrate, &alone[i]).code, 0);
  // Written before the threads start, because damaged() appends to files_ without a lock.
  const std::string bad = damaged(200, 1 << 30);
  // Both vectors get their full size, six elements, before any thread starts and are not resized
  // after, so each thread can write its own element without a lock.
  std::vector<RenderedPicture> together(options.size() * 2);
  std::vector<RenderStatus> status(together.size());
  RenderStatus failed;
  std::vector<std::thread> threads;
  for (size_t i = 0; i < together.size(); ++i)
    threads.emplace_back([&, i] { status[i] = renderFileCall(options[i % options.size()], kCrate, &together[i]); });
  threads.emplace_back([&] {
    RenderedPicture none;
    failed = renderFileCall({"-j", "2"}, bad, &none);
  });
  // The results may be read only after the joins, and destroying a thread that was not joined
  // would end the program.
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < together.size(); ++i) {
    ASSERT_EQ(status[i].code, 0) << status[i].messages;
    EXPECT_EQ(together[i].rgba, alone[i % options.size()].rgba) << "call " << i;
  }
  EXPECT_NE(failed.code, 0);
  EXPECT_FALSE(failed.messages.empty()) << "the failing call's messages are its own";
  // The good calls draw a mesh, so talk of packets in their messages would point to the failing
  // scene's call.
  for (const RenderStatus& s : status) EXPECT_EQ(s.messages.find("packet"), std::string::npos) << s.messages;
}

// A textured quad from arrays, and meshes the model cannot be made of or
// that render nothing: each a status, nothing left behind.
TEST_F(RenderCall, MeshesFromArrays) {
  // One face of four corners: three coordinates and two texture coordinates per vertex, and a 2 x
  // 2 texture of four bytes per pixel, 16 in all.
  MeshArrays quad;
  quad.vertices = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  quad.indices = {0, 1, 2, 3};
  quad.counts = {4};
  quad.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
  quad.textureWidth = quad.textureHeight = 2;
  quad.texture = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  Model model;
  std::string message;
  ASSERT_EQ(meshModel(quad, &model, &message), 0) << message;
  // The four-cornered face is cut into two triangles.
  EXPECT_EQ(model.tris.size(), 2u);
  EXPECT_EQ(model.textures.size(), 1u);
  RenderedPicture picture;
  const RenderStatus status =
      renderModelCall({"-s", "40", "40", "--eye", "0", "0", "4", "--target", "0", "0", "0"}, "quad", &model, &picture);
  ASSERT_EQ(status.code, 0) << status.messages;
  // The alpha of pixel (20, 20), byte (20 * 40 + 20) * 4 + 3 = 3283: the quad is centred on the
  // target, so the middle of the picture is opaque.
  EXPECT_EQ(picture.rgba[(20 * 40 + 20) * 4 + 3], 255);

  // The same eye turned round, with the quad behind it. The picture still holds the first result,
  // so finding it empty shows that a failing call clears it.
  const RenderStatus away =
      renderModelCall({"-s", "40", "40", "--eye", "0", "0", "4", "--target", "0", "0", "8"}, "quad", &model, &picture);
  EXPECT_EQ(away.code, 4) << away.messages;
  EXPECT_TRUE(picture.rgba.empty());

  struct Bad {
    const char* what;
    std::vector<uint32_t> indices, counts;
  };
  // The quad has vertices 0 to 3, so index 4 is the first one past them; a face needs three
  // corners; and counts adding up to 4 do not fit three indices.
  for (const Bad& bad : {Bad{"index past the vertices", {0, 1, 4}, {3}}, Bad{"two corners", {0, 1}, {2}},
                         Bad{"counts against indices", {0, 1, 2}, {4}}}) {
    SCOPED_TRACE(bad.what);
    // Starting from the good quad leaves the indices and counts as the only thing wrong.
    MeshArrays mesh = quad;
    mesh.indices = bad.indices;
    mesh.counts = bad.counts;
    Model none;
    std::string why;
    EXPECT_EQ(meshModel(mesh, &none, &why), 1);
    EXPECT_FALSE(why.empty());
  }
  // All four vertices lie on the line x = y = z, so the indices are valid but both triangles are
  // without area.
  MeshArrays flat = quad;
  flat.vertices = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
  Model line;
  // The reason in `why` is dropped with the lambda, so the text checked below has to arrive
  // through the messages that caughtCall collects; the lambda's return value becomes the status
  // code.
  const RenderStatus said = caughtCall([&] {
    std::string why;
    return meshModel(flat, &line, &why);
  });
  EXPECT_EQ(said.code, 1);
  EXPECT_NE(said.messages.find("zero area"), std::string::npos) << said.messages;
}

}  // namespace
