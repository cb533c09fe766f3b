// What tavelle-render and tavelle-stitch leave on disk when things go wrong:
// links planted under names they might use, a full disk, too little
// memory, an interrupt. A picture appears complete under its name or not
// at all, and no temporary file or directory stays behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/render/render_support.h"
#include "tests/support/small_disk.h"
#include "tests/support/spawn_program.h"

namespace {

namespace fs = std::filesystem;

std::string crate() { return std::string(EXAMPLES_DIR) + "/models/crate.obj"; }

std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += n + " ";
  return s;
}

bool underSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

class RenderOutput : public RenderRun {
 protected:
  RunOptions options(const std::vector<std::pair<std::string, std::string>>& env = {}) const {
    RunOptions opts;
    opts.env = env;
    opts.env.push_back({"TAVELLE_SCREEN", dir_.file("screen")});
    opts.unset = {"ERROR", "STAMP", "WINDOW_REND", "PRMSPATH", "STBLPATH"};
    opts.workDir = dir_.path();
    return opts;
  }
  // Bands 0 and 1 of 2 of the 160 x 120 crate: b0.6tv and b1.6tv.
  void renderBands() {
    for (int i = 0; i < 2; ++i) {
      const ProgramRun r = render({"--no-progress", "-s", "160", "120", "--band", std::to_string(i), "2", crate(),
                                   "b" + std::to_string(i) + ".6tv"});
      ASSERT_EQ(r.exitCode, 0) << r.err;
    }
  }
};

// The names the programs once wrote through, guessable from the host and
// the process id: a link planted there by someone who can write the
// directory must neither be followed nor stop the render.
TEST_F(RenderOutput, LinksPlantedAtGuessableTemporaryNamesAreNotFollowed) {
  renderBands();
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::vector<std::string> outputs;
  };
  const Case cases[] = {
      {RENDER_PATH, {"--no-progress", "-s", "160", "120", crate(), "out.png"}, {"out.png"}},
      {RENDER_PATH, {"--no-progress", "-s", "160", "120", crate(), "out.6tv"}, {"out.6tv"}},
      {RENDER_PATH, {"--no-progress", "-s", "160", "120", "--band", "1", "2", crate(), "band.6tv"}, {"band.6tv"}},
      {STITCH_PATH, {"--png", "whole.png", "whole.6tv", "b0.6tv", "b1.6tv"}, {"whole.6tv", "whole.png"}},
  };
  const std::string victim = file("victim");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    writeFile(victim, "precious");
    SpawnedProgram p(c.program, c.args, options(), /*held=*/true);
    std::vector<std::string> links;
    for (const std::string& out : c.outputs) {
      links.push_back(file("." + out + ".tmp." + host + "." + std::to_string(p.pid())));
      ASSERT_EQ(symlink(victim.c_str(), links.back().c_str()), 0);
    }
    const int status = p.wait();
    EXPECT_EQ(describeStatus(status), "exit 0") << p.err();
    EXPECT_EQ(readFile(victim), "precious");
    for (const std::string& out : c.outputs) {
      struct stat st{};
      ASSERT_EQ(lstat(file(out).c_str(), &st), 0) << out;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << out;
      const Picture pic = out.ends_with(".png") ? readPng(file(out)) : readNative(file(out));
      EXPECT_EQ(pic.width, 160) << out;
    }
    for (const std::string& link : links) {
      struct stat st{};
      EXPECT_EQ(lstat(link.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << "a link that is not ours is left as it is";
      unlink(link.c_str());
    }
    for (const std::string& name : entriesOf(dir_.path()))
      EXPECT_EQ(name.find(".tmp."), std::string::npos) << name;
  }
}

// A disk that fills up: the documented "output not written", a message that
// names the output (not a hidden temporary) and why, and nothing left on
// the disk.
TEST_F(RenderOutput, FullDiskIsOutputNotWrittenAndLeavesNothing) {
  renderBands();
  SmallDisk disk(8192);
  if (!disk.ok()) GTEST_SKIP() << "cannot mount a small tmpfs (needs root)";
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string named;
  };
  const Case cases[] = {
      {RENDER_PATH, {"--no-progress", "-s", "320", "240", crate(), disk.file("out.6tv")}, disk.file("out.6tv")},
      {RENDER_PATH, {"--no-progress", "-s", "400", "300", crate(), disk.file("out.png")}, disk.file("out.png")},
      {RENDER_PATH,
       {"--no-progress", "-s", "320", "240", "--band", "0", "1", crate(), disk.file("band.6tv")},
       disk.file("band.6tv")},
      {STITCH_PATH, {disk.file("whole.6tv"), "b0.6tv", "b1.6tv"}, disk.file("whole.6tv")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    SpawnedProgram p(c.program, c.args, options());
    const int status = p.wait();
    const std::string err = p.err();
    EXPECT_EQ(describeStatus(status), "exit 5") << err;
    EXPECT_NE(err.find("'" + c.named + "'"), std::string::npos) << err;
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    EXPECT_EQ(err.find(".tmp."), std::string::npos) << err;
    EXPECT_EQ(joined(entriesOf(disk.path())), "");
  }
}

// Memory that runs out in the standard library's hands (the picture's rows)
// is the renderer's "error allocating" exit, never an abort.
TEST_F(RenderOutput, MemoryLimitIsErrorAllocatingNotAnAbort) {
  if (underSanitizer()) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit allows";
  for (const char* out : {"big.png", "big.6tv"}) {
    SCOPED_TRACE(out);
    SpawnedProgram p(RENDER_PATH, {"--no-progress", "-j", "1", "-s", "6000", "6000", crate(), out}, options(),
                     false, rlim_t{100} << 20);
    const int status = p.wait();
    EXPECT_EQ(describeStatus(status), "exit 1") << p.err();
    EXPECT_NE(p.err().find("tavelle-render: error allocating memory"), std::string::npos) << p.err();
    EXPECT_EQ(joined(entriesOf(dir_.path())), "") << "nothing written";
  }
}

// Ctrl-C or a TERM from the batch system while a textured model renders:
// the program ends by that signal and leaves no picture, no temporary file
// and no directory of texture tables.
TEST_F(RenderOutput, InterruptedRenderLeavesNothing) {
  const std::string tmp = file("tmp");
  fs::create_directory(tmp);
  struct Case {
    int sig;
    const char* out;
  };
  for (const Case c : {Case{SIGTERM, "slow.6tv"}, Case{SIGINT, "slow.png"}}) {
    SCOPED_TRACE(c.out);
    SpawnedProgram p(RENDER_PATH, {"--no-progress", "-j", "1", "-s", "2000", "1500", "-f", "BOX16F", crate(), c.out},
                     options({{"TMPDIR", tmp}}));
    // Both the picture's temporary file and the tables are there once the
    // scan has begun.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto started = [&] {
      bool temp = false;
      for (const std::string& n : entriesOf(dir_.path())) temp |= n.find(".tmp.") != std::string::npos;
      return temp && !entriesOf(tmp).empty();
    };
    while (!started() && !p.waitFor(std::chrono::milliseconds(5)) && std::chrono::steady_clock::now() < giveUp) {
    }
    ASSERT_TRUE(started()) << "the render never got going: " << p.err();
    kill(p.pid(), c.sig);
    const int status = p.wait();
    EXPECT_EQ(describeStatus(status), "signal " + std::to_string(c.sig)) << p.err();
    for (const std::string& name : entriesOf(dir_.path()))
      EXPECT_TRUE(name == "screen" || name == "tmp") << name << " left behind";
    EXPECT_EQ(joined(entriesOf(tmp)), "") << "texture tables left behind";
  }
}

}  // namespace
