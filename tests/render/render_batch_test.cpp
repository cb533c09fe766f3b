// tavelle-render over many models in one run: pictures named after the
// models, a failing model counted and passed over, list files, thumbnails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/render/render_support.h"

namespace {

namespace fs = std::filesystem;

// The picture is named after the file without its extension, so this model is expected as
// crate.png or crate.ppm.
std::string crate() { return std::string(EXAMPLES_DIR) + "/models/crate.obj"; }

class RenderBatch : public RenderRun {
 protected:
  void SetUp() override {
    writeFile(file("tri.obj"), "v -1 -1 0\nv 1 -1 0\nv 0 1 0\nf 1 2 3\n");
    writeFile(file("broken.obj"), "this is not a model\n");
    // The same triangle as in tri.obj; PLY counts vertices from 0 where OBJ counts from 1, hence 0
    // 1 2 against 1 2 3.
    writeFile(file("tri.ply"),
              "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
              "element face 1\nproperty list uchar int vertex_indices\nend_header\n-1 -1 0\n1 -1 0\n0 1 0\n3 0 1 2\n");
  }
  // The order in which a directory is iterated is unspecified, so the names are sorted before
  // tests compare them with a fixed list. A missing directory throws, which fails the test.
  std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(file(dir))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Every model that can be rendered gets the picture a run of its own
// gives; the one that fails is named in the summary and sets the exit code.
TEST_F(RenderBatch, FailingModelIsCountedAndPassedOver) {
  // A temporary directory of the test's own, empty before the run, so that anything found in it
  // afterwards was left by the renderer.
  fs::create_directory(file("tmp"));
  const ProgramRun r =
      run(RENDER_PATH, {"--no-progress", "-s", "64", "48", crate(), "broken.obj", "tri.obj", "-o", "out"},
          {{"TMPDIR", file("tmp")}});
  // The batch exits with the code of the model that failed, the same 2 that the summary gives for
  // broken.obj.
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.out.find("tavelle-render: 2 of 3 models written to out; 1 failed:\n  broken.obj: exit 2, model "
                       "unreadable\n"),
            std::string::npos)
      << r.out;
  // broken.obj stands between the two good models, so tri.png shows that the run went on after the
  // failure.
  EXPECT_EQ(entries("out"), (std::vector<std::string>{"crate.png", "tri.png"}));
  EXPECT_TRUE(entries("tmp").empty()) << "the texture tables are gone";
  for (const auto& [model, picture] : {std::pair{crate(), "crate.png"}, std::pair{std::string("tri.obj"), "tri.png"}}) {
    // The size must match the batch's, since the files are compared byte for byte; alone.png is
    // overwritten on each pass.
    ASSERT_EQ(render({"--no-progress", "-s", "64", "48", model, "alone.png"}).exitCode, 0);
    EXPECT_TRUE(readFile(file("alone.png")) == readFile(file(std::string("out/") + picture))) << picture;
  }
  // All written: exit 0, and the format of --format.
  const ProgramRun ok = render({"--no-progress", "-s", "64", "48", "--format", "ppm", "-o", "ppm", "tri.obj", crate()});
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_NE(ok.out.find("tavelle-render: 2 of 2 models written to ppm\n"), std::string::npos) << ok.out;
  EXPECT_EQ(entries("ppm"), (std::vector<std::string>{"crate.ppm", "tri.ppm"}));
}

// -o with one model and a picture's name writes that picture, as other
// renderers' -o does; a directory of that name keeps -o's batch meaning.
TEST_F(RenderBatch, OneModelAndAPictureNameIsThePicture) {
  // The picture given without -o is the reference for the same run with -o below.
  ASSERT_EQ(render({"--no-progress", "-s", "64", "48", "tri.obj", "plain.png"}).exitCode, 0);
  const ProgramRun r = render({"--no-progress", "-s", "64", "48", "tri.obj", "-o", "named.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(fs::is_regular_file(file("named.png")));
  EXPECT_TRUE(readFile(file("named.png")) == readFile(file("plain.png")));
  // The directory has to exist before the run: with it there, dir.png is a place to put tri.png in
  // and not the name of a picture.
  fs::create_directory(file("dir.png"));
  ASSERT_EQ(render({"--no-progress", "-s", "64", "48", "tri.obj", "-o", "dir.png"}).exitCode, 0);
  EXPECT_EQ(entries("dir.png"), (std::vector<std::string>{"tri.png"}));
  // Nothing here creates this directory; a name without a picture's extension makes the program
  // create it, even for a single model.
  ASSERT_EQ(render({"--no-progress", "-s", "64", "48", "tri.obj", "-o", "pictures"}).exitCode, 0);
  EXPECT_EQ(entries("pictures"), (std::vector<std::string>{"tri.png"}));
}

// One model comes from the command line and three from a list, and all four would be called
// tri.png. The extension joins the name first, which settles tri_ply; the three that still clash
// as tri_obj are numbered from the second on: tri_obj, tri_obj_2, tri_obj_3.
TEST_F(RenderBatch, ListFileAndNamesThatWouldClash) {
  fs::create_directories(file("a"));
  fs::create_directories(file("b"));
  fs::copy_file(file("tri.obj"), file("a/tri.obj"));
  fs::copy_file(file("tri.obj"), file("b/tri.obj"));
  // The comment and the blank line must not count as models, and the spaces around tri.ply must
  // not become part of its name.
  writeFile(file("models.txt"), "# models\n\n  tri.ply  \na/tri.obj\nb/tri.obj\n");
  const ProgramRun r = render({"--no-progress", "-s", "32", "24", "tri.obj", "--model-list", "models.txt", "-o", "out"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("4 of 4 models written"), std::string::npos) << r.out;
  EXPECT_EQ(entries("out"), (std::vector<std::string>{"tri_obj.png", "tri_obj_2.png", "tri_obj_3.png", "tri_ply.png"}));
  struct Bad {
    std::vector<std::string> args;
    const char* message;
    int code;
  };
  // The list can be read but holds only a comment, which is a different error from a list that is
  // missing.
  writeFile(file("empty.txt"), "# nothing\n");
  // A regular file where -o needs a directory; this fails with 5, while the mistakes in the
  // arguments give 1.
  writeFile(file("plain"), "");
  const Bad bad[] = {
      {{"--model-list", "missing.txt", "-o", "x"}, "--model-list missing.txt: cannot read it", 1},
      {{"--model-list", "empty.txt", "-o", "x"}, "--model-list empty.txt names no models", 1},
      {{"--model-list", "models.txt", "x.png"}, "give -o DIR too", 1},
      {{"tri.obj", "tri.ply", "x.png"}, "many models go with -o DIR", 1},
      {{"-o", "x"}, "name the models to render", 1},
      {{"--mask", "m.png", "-o", "x", "tri.obj"}, "--band, --mask and standard output do not go", 1},
      {{"-o", "plain", "tri.obj"}, "-o plain: not a directory", 5},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.message);
    const ProgramRun e = render(b.args);
    EXPECT_EQ(e.exitCode, b.code);
    EXPECT_NE(e.err.find(b.message), std::string::npos) << e.err;
  }
  // The rows that name x as their directory must be refused before it is created.
  EXPECT_FALSE(fs::exists(file("x")));
}

// A thumbnail is a square picture the model is framed in.
TEST_F(RenderBatch, Thumbnails) {
  // Without tri.obj in the batch nothing clashes, so tri.ply keeps the short name tri.png.
  ProgramRun r = render({"--no-progress", "--thumbnail", "48", "-o", "thumbs", crate(), "tri.ply"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* name : {"thumbs/crate.png", "thumbs/tri.png"}) {
    SCOPED_TRACE(name);
    const Picture p = readPng(file(name));
    EXPECT_EQ(p.width, 48);
    EXPECT_EQ(p.height, 48);
    const Coverage c = coverageOf(p);
    // The longer side of the covered box has to pass 30 of the 48 pixels; the shorter one is left
    // free, as a model need not look square.
    EXPECT_GT(std::max(c.boxWidth(), c.boxHeight()), 30);
  }
  // The option works for a single named picture too, without -o.
  r = render({"--no-progress", "--thumbnail", "40", crate(), "one.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readPng(file("one.png")).width, 40);
}

}  // namespace
