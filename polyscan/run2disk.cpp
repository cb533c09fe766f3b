#include "polyscan/run2disk.h"

#include <cstring>

#include "image/image.h"
#include "polyscan/output_desc.h"
#include "runtime/error.h"
#include "runtime/exit.h"

namespace {
DiskSinkState gDisk;

void writePending(OutputDesc* od) {
  Image* image = static_cast<Image*>(od->sinkObjs[1]);
  SbRun run{gDisk.colour[0], gDisk.colour[1], gDisk.colour[2], gDisk.colour[3], gDisk.count};
  if (image->mth->sbrun2fstrm(image, 1, &run) != 0) {
    Error("run2disk: Error at scanline %d\n", gDisk.row);
    ourExit(14);
  }
}

void makePending(const uint8_t pixel[4], int16_t row, int16_t count) {
  gDisk.row = row;
  std::memcpy(gDisk.colour, pixel, 4);
  gDisk.count = count;
}
}  // namespace

DiskSinkState& diskSinkState() { return gDisk; }
void initRun2Disk() { gDisk = DiskSinkState{}; }

void run2Disk(OutputDesc* od, const uint8_t pixel[4], int32_t, int32_t, int32_t row, int32_t count) {
  const auto row16 = static_cast<int16_t>(row);
  const auto count16 = static_cast<int16_t>(count);
  if (gDisk.row == -1) {
    makePending(pixel, row16, count16);
    return;
  }
  // A run never continues into the next row.
  if (row16 == gDisk.row && std::memcmp(pixel, gDisk.colour, 4) == 0) {
    gDisk.count = static_cast<int16_t>(gDisk.count + count16);
    return;
  }
  writePending(od);
  makePending(pixel, row16, count16);
}
