// What polyscan leaves on disk, and what many polyscans at once do to the
// screen file: a link at the image's name, a full disk, an interrupt, a
// screen file that does not exist yet.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/runtime/test_support.h"
#include "tests/support/small_disk.h"
#include "tests/support/spawn_program.h"

namespace {

namespace fs = std::filesystem;

std::string example(const std::string& name) { return std::string(EXAMPLES_DIR) + "/" + name; }

std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  return names;
}

class PolyscanFiles : public testing::Test {
 protected:
  RunOptions options() const {
    RunOptions opts;
    opts.env = {{"TAVELLE_SCREEN", dir_.file("screen")}};
    opts.unset = {"ERROR", "STAMP", "WINDOW_REND", "PRMSPATH", "POLYSCAN_THREADS"};
    opts.workDir = dir_.path();
    return opts;
  }
  TempDir dir_;
};

// A link at the image's name is replaced by the picture, never written
// through: the file it points at stays as it was.
TEST_F(PolyscanFiles, LinkAtTheImageNameIsReplacedNotFollowed) {
  const std::string victim = dir_.file("victim");
  writeFile(victim, "precious");
  ASSERT_EQ(symlink(victim.c_str(), dir_.file("out.6tv").c_str()), 0);
  const ProgramRun r = runProgram(POLYSCAN_PATH, {"-D", "-R", "-r", "64", "48", example("showcase.pac"), "out.6tv"},
                                  options());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(victim), "precious");
  struct stat st{};
  ASSERT_EQ(lstat(dir_.file("out.6tv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_GT(st.st_size, 1024);
  EXPECT_EQ((st.st_mode & 0777) & ~0666u, 0u);
}

// A device or a pipe takes the image as a file would: /dev/null, and the
// process's standard output through /dev/fd/1 into a pipe.
TEST_F(PolyscanFiles, DevicesAndPipesTakeTheImage) {
  const std::vector<std::string> args = {"-D", "-R", "-r", "64", "48", example("showcase.pac")};
  auto with = [&](const std::string& out) {
    std::vector<std::string> a = args;
    a.push_back(out);
    return a;
  };
  ProgramRun r = runProgram(POLYSCAN_PATH, with("/dev/null"), options());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  struct stat null{};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(null.st_mode));

  ASSERT_EQ(runProgram(POLYSCAN_PATH, with("file.6tv"), options()).exitCode, 0);
  std::string command = "'" + std::string(POLYSCAN_PATH) + "'";
  for (const std::string& a : with("/dev/fd/1")) command += " '" + a + "'";
  r = runProgram("/bin/sh", {"-c", command + " | cat"}, options());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::string file = readFile(dir_.file("file.6tv"));
  // The images differ in their dates only (0x86, 26 bytes).
  ASSERT_EQ(r.out.size(), file.size());
  r.out.replace(0x86, 26, 26, ' ');
  file.replace(0x86, 26, 26, ' ');
  EXPECT_TRUE(r.out == file);
}

// A full disk: the stream error's exit (1), the image's name and the
// reason, and no cut-off picture under the name.
TEST_F(PolyscanFiles, FullDiskNamesTheImageAndLeavesNothing) {
  SmallDisk disk(8192);
  if (!disk.ok()) GTEST_SKIP() << "cannot mount a small tmpfs (needs root)";
  const std::string out = disk.file("out.6tv");
  const ProgramRun r = runProgram(POLYSCAN_PATH, {"-D", "-R", "-r", "320", "240", example("showcase.pac"), out},
                                  options());
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("fileFlush: write error"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("cannot write '" + out + "': No space left on device"), std::string::npos) << r.err;
  EXPECT_TRUE(entriesOf(disk.path()).empty()) << entriesOf(disk.path()).front();
}

// Ctrl-C or TERM mid-render: the program ends by the signal, and neither a
// cut-off image nor its temporary file stays.
TEST_F(PolyscanFiles, InterruptedRenderLeavesNoImage) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    SpawnedProgram p(POLYSCAN_PATH, {"-D", "-R", "-r", "8000", "2000", "-f", "8", example("showcase.pac"), "big.6tv"},
                     options());
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto writing = [&] {
      for (const std::string& n : entriesOf(dir_.path()))
        if (n.find("big.6tv") != std::string::npos) return true;
      return false;
    };
    while (!writing() && !p.waitFor(std::chrono::milliseconds(5)) && std::chrono::steady_clock::now() < giveUp) {
    }
    ASSERT_TRUE(writing()) << p.err();
    kill(p.pid(), sig);
    const int status = p.wait();
    EXPECT_EQ(describeStatus(status), "signal " + std::to_string(sig)) << p.err();
    for (const std::string& n : entriesOf(dir_.path())) EXPECT_EQ(n.find("big.6tv"), std::string::npos) << n;
  }
}

// Sixteen polyscans started together on a screen file that does not exist
// yet (a fresh runtime directory), drawing and writing images: every one
// finishes, every image whole. Several rounds, each on a fresh directory.
TEST_F(PolyscanFiles, ManyAtOnceOnAFreshScreenFile) {
  constexpr int kRounds = 4, kAtOnce = 16;
  for (int round = 0; round < kRounds; ++round) {
    const std::string runDir = dir_.file("run" + std::to_string(round));
    fs::create_directory(runDir);
    RunOptions opts = options();
    opts.env = {{"XDG_RUNTIME_DIR", runDir}};
    opts.unset.push_back("TAVELLE_SCREEN");
    std::vector<std::unique_ptr<SpawnedProgram>> runs;
    for (int i = 0; i < kAtOnce; ++i) {
      const std::string out = "r" + std::to_string(round) + "_" + std::to_string(i) + ".6tv";
      runs.push_back(std::make_unique<SpawnedProgram>(
          POLYSCAN_PATH, std::vector<std::string>{"-D", "-r", "64", "48", example("showcase.pac"), out}, opts, true));
    }
    for (auto& r : runs) r->release();
    std::string first;
    for (int i = 0; i < kAtOnce; ++i) {
      const int status = runs[size_t(i)]->wait();
      EXPECT_EQ(describeStatus(status), "exit 0") << "round " << round << " run " << i << ": " << runs[size_t(i)]->err();
      const std::string image = readFile(dir_.file("r" + std::to_string(round) + "_" + std::to_string(i) + ".6tv"));
      ASSERT_GT(image.size(), 1024u) << "round " << round << " run " << i;
      // The pixels after the header (whose time stamp may differ).
      if (i == 0) first = image.substr(0x400);
      EXPECT_TRUE(image.substr(0x400) == first) << "round " << round << " run " << i << " differs";
    }
  }
}

}  // namespace
