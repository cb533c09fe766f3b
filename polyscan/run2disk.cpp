/*
 * Merges neighbouring runs of one colour before they reach the image file. One run waits in the
 * frame's disk state; a run that cannot extend it pushes it out and takes its place, so the last
 * one needs a flush call.
 */
#include "polyscan/run2disk.h"

#include <cstring>

#include "image/image.h"
#include "polyscan/frame.h"
#include "polyscan/output_desc.h"
#include "polyscan/polyscan_exit.h"
#include "runtime/error.h"
#include "runtime/exit.h"

namespace {
void writePending(Frame* f) {
  const DiskSinkState& disk = f->disk;
  Image* image = static_cast<Image*>(f->od->sinkObjs[1]);
  SbRun run{disk.colour[0], disk.colour[1], disk.colour[2], disk.colour[3], disk.count};
  if (image->mth->sbrun2fstrm(image, 1, &run) != 0) {
    Error("run2disk: Error at scanline %d\n", disk.row);
    ourExit(kImageWriteExit);
  }
}

void makePending(DiskSinkState& disk, const uint8_t pixel[4], int16_t row, int16_t count) {
  disk.row = row;
  std::memcpy(disk.colour, pixel, 4);
  disk.count = count;
}
}  // namespace

void run2Disk(Frame* f, const uint8_t pixel[4], int32_t, int32_t, int32_t row, int32_t count) {
  DiskSinkState& disk = f->disk;
  const auto row16 = static_cast<int16_t>(row);
  const auto count16 = static_cast<int16_t>(count);
  if (disk.row == -1) {
    makePending(disk, pixel, row16, count16);
    return;
  }
  // A run never continues into the next row.
  if (row16 == disk.row && std::memcmp(pixel, disk.colour, 4) == 0) {
    // Runs of 3 and 5 pixels become one of 8.
    disk.count = static_cast<int16_t>(disk.count + count16);
    return;
  }
  // A flush also lands here, as row -1 differs from the pending row; storing -1 then marks the
  // state empty again.
  writePending(f);
  makePending(disk, pixel, row16, count16);
}
