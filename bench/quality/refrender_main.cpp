// refrender [-s samples] [-r width height] in.pac out.6tv
// Renders a packet scene with the reference renderer into a native image.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/quality/ref_render.h"
#include "bench/quality/ref_scene.h"

namespace {
int usage() {
  std::fprintf(stderr, "usage: refrender [-s samples] [-r width height] in.pac out.6tv\n");
  return 1;
}

bool number(const char* text, int lo, int hi, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // An empty text leaves end at its start and "12x" leaves it at the x, so both are refused; an
  // overflowing number comes back as LONG_MAX or LONG_MIN and fails the range test. The output
  // keeps its default in each case.
  if (end == text || *end != '\0' || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  int samples = kDefaultSamples, width = 640, height = 480;
  int i = 1;
  // The first argument without a dash ends the options. An option lacking its values falls through
  // to the usage message.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc) {
      if (!number(argv[++i], 1, 256, &samples)) return usage();
    } else if (std::strcmp(argv[i], "-r") == 0 && i + 2 < argc) {
      if (!number(argv[i + 1], 1, 32767, &width) || !number(argv[i + 2], 1, 32767, &height)) return usage();
      i += 2;
    } else {
      return usage();
    }
  }
  if (argc - i != 2) return usage();
  RefScene scene;
  if (readRefScene(argv[i], width, height, &scene) != 0) return 2;
  const RefRender ref = renderReference(scene, samples);
  // The scene goes before the write, so the failure exit below has nothing of it left to release.
  freeRefScene(&scene);
  if (writeNativePicture(argv[i + 1], ref.picture, "reference") != 0) return 3;
  return 0;
}
