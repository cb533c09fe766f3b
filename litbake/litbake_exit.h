#pragma once

// The exit codes of litbake besides 0 (done). The libraries below end the
// program with codes of their own: 1 when memory runs out, 13 when an
// argument file cannot be used, kCorruptSceneExit (52, an unknown attribute
// type or a bad attribute index), kNoCameraExit (56), kNoLightListExit (57).
inline constexpr int kFacetNotShaderExit = 1;  // a facet attribute list entry is not a shader
inline constexpr int kFilterSetupExit = 34;    // match string, input or output unusable
inline constexpr int kFilterRunExit = 35;      // a packet action or the filter failed
inline constexpr int kShaderErrorExit = 50;    // a shader without field counts
inline constexpr int kLightListExit = 58;      // the command line's lights cannot be compressed
inline constexpr int kUsageExit = 90;          // through the usage routine
inline constexpr int kNothingShadedExit = 93;  // polygon lists met, none shaded
