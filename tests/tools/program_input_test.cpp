// What every program does with argument files, and with a model given where a
// packet file belongs: the README's promises, run as a user would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/test_support.h"
#include "tests/support/run_program.h"

namespace {

struct ArgFileProgram {
  const char* name;
  const char* path;
};

// The name must equal the prefix the program puts before its messages, since the missing-file
// check builds its expected text from it.
const ArgFileProgram kPrograms[] = {
    {"polyscan", POLYSCAN_PATH}, {"litbake", LITBAKE_PATH}, {"snapwin", SNAPWIN_PATH}, {"kexconv", KEXCONV_PATH}};

// Points TAVELLE_SCREEN at a path inside the test's own directory, so dir has to outlive the run.
RunOptions quietScreen(const TempDir& dir) { return RunOptions{{{"TAVELLE_SCREEN", dir.file("screen")}}, {"ERROR"}}; }

TEST(ArgFiles, MissingFileIsUsageAndLoopsAreArgumentFileErrors) {
  // A fresh directory per program keeps the runs apart. The two faults have different codes: 90
  // for a file that is not there, 13 for one that leads back to itself.
  for (const auto& p : kPrograms) {
    SCOPED_TRACE(p.name);
    TempDir dir;
    ProgramRun missing = runProgram(p.path, {"-@", dir.file("nosuch.txt")}, quietScreen(dir));
    EXPECT_EQ(missing.exitCode, 90);
    EXPECT_NE(missing.err.find(std::string(p.name) + ": file " + dir.file("nosuch.txt") + " not found"),
              std::string::npos)
        << missing.err;
    // A file that names itself used to recurse until the stack overflowed.
    writeFile(dir.file("self.txt"), "-@ " + dir.file("self.txt"));
    ProgramRun self = runProgram(p.path, {"-@", dir.file("self.txt")}, quietScreen(dir));
    EXPECT_EQ(self.exitCode, 13);
    EXPECT_NE(self.err.find("getFileArgs: argument file " + dir.file("self.txt") + " includes itself"),
              std::string::npos)
        << self.err;
  }
}

TEST(ArgFiles, ModelimportTakesNone) {
  TempDir dir;
  // The argument file exists, so a refusal cannot be put down to a missing one. The code is 1
  // here, not the 90 of the programs above.
  writeFile(dir.file("args.txt"), "-F");
  ProgramRun r = runProgram(MODELIMPORT_PATH, {"-@", dir.file("args.txt"), "m.obj", dir.file("o.pac")});
  EXPECT_EQ(r.exitCode, 1) << "bad usage, as the README says";
}

TEST(NotAPacketFile, ModelGivenForAPacketFileIsNamedSo) {
  TempDir dir;
  // A well-formed one-triangle model, so the complaint is about the kind of file and not about
  // damage. Both programs must report it through filterPackets and end with 35.
  writeFile(dir.file("spider.obj"), "# a model\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  ProgramRun render = runProgram(POLYSCAN_PATH, {"-D", "-R", dir.file("spider.obj"), dir.file("x.6tv")},
                                 quietScreen(dir));
  EXPECT_EQ(render.exitCode, 35);
  EXPECT_NE(render.err.find("filterPackets: not a packet file"), std::string::npos) << render.err;
  ProgramRun bake = runProgram(LITBAKE_PATH, {dir.file("spider.obj"), dir.file("out.pac")}, quietScreen(dir));
  EXPECT_EQ(bake.exitCode, 35);
  EXPECT_NE(bake.err.find("filterPackets: not a packet file"), std::string::npos) << bake.err;
  EXPECT_EQ(bake.err.find("stream 0x"), std::string::npos) << "no internal stream dump: " << bake.err;
}

// Eight zero bytes read as an empty packet, so an endless device would never
// end; a directory holds no packets. Both are refused with the reason, under
// a time limit so that a program that hangs fails here instead.
TEST(NotAPacketFile, EndlessDevicesAndDirectoriesAreRefused) {
  TempDir dir;
  const struct {
    const char* input;
    int exitCode;
    const char* says;
  } inputs[] = {
      {"/dev/zero", 34, "pacInclude: '/dev/zero' is a device, not a packet file\n"},
      {"", 35, "' is a directory\n"},  // the test's directory
  };
  for (const auto& in : inputs) {
    const std::string input = in.input[0] != '\0' ? std::string(in.input) : dir.path();
    SCOPED_TRACE(input);
    ProgramRun render = runProgram("/usr/bin/timeout", {"20", POLYSCAN_PATH, "-D", "-R", input, dir.file("z.6tv")},
                                   quietScreen(dir));
    EXPECT_EQ(render.exitCode, in.exitCode);
    EXPECT_NE(render.err.find(in.says), std::string::npos) << render.err;
    ProgramRun bake = runProgram("/usr/bin/timeout", {"20", LITBAKE_PATH, input, "/dev/null"}, quietScreen(dir));
    EXPECT_EQ(bake.exitCode, in.exitCode);
    EXPECT_NE(bake.err.find(in.says), std::string::npos) << bake.err;
  }
  // The null device stays an empty input.
  ProgramRun empty = runProgram(LITBAKE_PATH, {"/dev/null", dir.file("out.pac")}, quietScreen(dir));
  EXPECT_EQ(empty.exitCode, 0) << empty.err;
}

}  // namespace
