/*
 * Moves rgba8 pixels or runs between memory and the stream of a raw PIX image. Each entry point
 * first asks ready whether the image has a stream open in the right mode. Readers return how many
 * pixels or runs they delivered, or -1; writers return 0, or 1 on failure. A call goes on where
 * the last one left the stream, so rows are handled in file order after a prepare call.
 */
#include <cstdint>

#include "image/pix_image.h"
#include "runtime/error.h"

namespace {
// Reading and writing through one stream are not mixed, and an image with
// no file has no stream to use.
bool ready(const Image* image, const char* who, int32_t mode) {
  if (image->stream != nullptr && image->mode == mode) return true;
  Error("%s: Error image '%s' is not open for %s\n", who, image->name,
        mode == IMAGE_MODE_READ ? "reading" : "writing");
  return false;
}

// Returns -1 because the readers return counts, and 0 is a proper count when n is 0.
int readFault(const char* who) {
  Error("%s: Error in file read\n", who);
  return -1;
}

int writeFault(const char* who) {
  Error("%s: Error in file write\n", who);
  return 1;
}

bool sameColour(const SbRun& run, const uint8_t* p) {
  return run.r == p[0] && run.g == p[1] && run.b == p[2] && run.a == p[3];
}

void putPixel(uint8_t* out, const uint8_t* in) {
  out[0] = in[0];
  out[1] = in[1];
  out[2] = in[2];
  out[3] = in[3];
}
}  // namespace

int PIXfstrm2rgba8(Image* image, int32_t n, uint8_t* rgba8) {
  constexpr const char* kWho = "PIXfstrm2rgba8";
  if (!ready(image, kWho, IMAGE_MODE_READ)) return -1;
  FileStream* fs = image->stream;
  for (int32_t i = 0; i < n; ++i, rgba8 += 4) {
    const uint8_t* item = getFileItem(fs);
    if (item == nullptr) return readFault(kWho);
    putPixel(rgba8, item);
  }
  return n;
}

// The runs array needs room for n entries, the case where no neighbours match. A run does not
// carry over from one call to the next. For 40000 equal pixels the result is two runs, of 32767
// and 7233.
int PIXfstrm2sbrun(Image* image, int32_t n, SbRun* runs) {
  constexpr const char* kWho = "PIXfstrm2sbrun";
  if (!ready(image, kWho, IMAGE_MODE_READ)) return -1;
  FileStream* fs = image->stream;
  int32_t last = -1;  // the open run
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* item = getFileItem(fs);
    if (item == nullptr) return readFault(kWho);
    // A full 16-bit count starts a new run rather than wrap.
    if (last >= 0 && runs[last].count < INT16_MAX && sameColour(runs[last], item)) {
      ++runs[last].count;
    } else {
      runs[++last] = SbRun{item[0], item[1], item[2], item[3], 1};
    }
  }
  return last + 1;
}

int PIXrgba82fstrm(Image* image, int32_t n, const uint8_t* rgba8) {
  constexpr const char* kWho = "PIXrgba82fstrm";
  if (!ready(image, kWho, IMAGE_MODE_WRITE)) return 1;
  FileStream* fs = image->stream;
  for (int32_t i = 0; i < n; ++i, rgba8 += 4) {
    uint8_t* slot = putFileItem(fs);
    if (slot == nullptr) return writeFault(kWho);
    putPixel(slot, rgba8);
  }
  return 0;
}

// Here m counts runs, not pixels. A run whose count is zero or negative writes nothing.
int PIXsbrun2fstrm(Image* image, int32_t m, SbRun* runs) {
  constexpr const char* kWho = "PIXsbrun2fstrm";
  if (!ready(image, kWho, IMAGE_MODE_WRITE)) return 1;
  FileStream* fs = image->stream;
  for (const SbRun* run = runs; run < runs + m; ++run) {
    // Laid out in file order once per run, so that putPixel can copy it for each pixel.
    const uint8_t colour[4] = {run->r, run->g, run->b, run->a};
    for (int32_t k = 0; k < run->count; ++k) {
      uint8_t* slot = putFileItem(fs);
      if (slot == nullptr) return writeFault(kWho);
      putPixel(slot, colour);
    }
  }
  return 0;
}
