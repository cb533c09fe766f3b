#pragma once

// tavelle-render's exit codes, which its --help lists; the pipeline's calls
// return them as their status too. Other codes are the renderer's.
inline constexpr int kDoneExit = 0;           // written
inline constexpr int kBadUsageExit = 1;       // the command line is wrong
inline constexpr int kOutOfMemoryExit = 1;    // as the renderer's own "error allocating"
inline constexpr int kBadModelExit = 2;       // the model cannot be read
inline constexpr int kBadCameraExit = 3;      // no view can be made of the camera
inline constexpr int kNothingInViewExit = 4;  // nothing of the model in view
inline constexpr int kWriteFailedExit = 5;    // the output not written
inline constexpr int kBadSkyImageExit = 6;    // the --sky-image cannot be read

// The renderer's own codes that this program meets by name.
inline constexpr int kRendererNoImageExit = 11;      // its image file cannot be created
inline constexpr int kRendererWriteFailedExit = 14;  // writing its image file failed
inline constexpr int kPacketsUnusableExit = 34;      // the packet input cannot be opened
