// The renderer run as a program past its options: display settling and
// input errors, each on a screen of its own.
#include <gtest/gtest.h>

#include "tests/runtime/test_support.h"
#include "tests/support/run_program.h"

namespace {

class PolyscanRun : public testing::Test {
 protected:
  ProgramRun run(const std::vector<std::string>& args) {
    RunOptions opts;
    opts.env = {{"TAVELLE_SCREEN", dir_.file("screen")}};
    opts.unset = {"ERROR", "STAMP", "WINDOW_REND", "PRMSPATH"};
    opts.workDir = dir_.path();
    return runProgram(POLYSCAN_PATH, args, opts);
  }
  TempDir dir_;
};

TEST_F(PolyscanRun, MissingInputExits34) {
  ProgramRun r = run({"-D", "-E", "missing.pac"});
  EXPECT_EQ(r.exitCode, 34);
  EXPECT_EQ(r.err, "openFD: Cannot open file 'missing.pac'\n");
}

TEST_F(PolyscanRun, WindowOffTheScreenIsAWarning) {
  ProgramRun r = run({"-D", "-E", "-o", "5000", "5000", "missing.pac"});
  EXPECT_EQ(r.exitCode, 34) << "rendering goes on to the input";
  EXPECT_EQ(r.err.rfind("polyscan: WARNING Specified window off screen\n", 0), 0u) << r.err;
}

TEST_F(PolyscanRun, EmptyWindowExits91) {
  ProgramRun r = run({"-D", "-E", "-r", "0", "10", "missing.pac"});
  EXPECT_EQ(r.exitCode, 91);
  EXPECT_EQ(r.err.rfind("clipScreen: Negative values in display specification\n", 0), 0u) << r.err;
}

}  // namespace
