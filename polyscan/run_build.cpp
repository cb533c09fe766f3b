/*
 * Keeps one run-building and one merging state for the program, reset together by initRunBuild.
 */
#include "polyscan/run_build.h"

namespace {
RunBuildState gBuild;
MergeState gMerge;
}  // namespace

RunBuildState& runBuildState() { return gBuild; }
MergeState& mergeState() { return gMerge; }

void initRunBuild() {
  gBuild = RunBuildState{};
  gMerge = MergeState{};
}
