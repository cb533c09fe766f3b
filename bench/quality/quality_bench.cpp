// quality_bench [-s samples] [-n runs] polyscan workdir [name=scene.pac ...]
//
// Renders each scene with polyscan at every filter type and with the
// reference renderer at 640 x 480, and prints a Markdown table of the mean
// error over all pixels and over edge pixels (pixels whose reference
// samples differ), in 0-255 units of R, G and B, with polyscan's median time
// per frame over the runs and its ratio to filter type 2. The synthetic
// scenes of exact areas are always included: their errors are measured
// against the exact box-filtered picture, and the reference's own error
// appears as the row "ref". Errors are counted in whole output levels: the
// reference (and the exact picture) rounded to output bytes first, so a
// renderer that rounds the exact value scores 0.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/quality/exact_area.h"
#include "bench/quality/picture.h"
#include "bench/quality/ref_render.h"
#include "bench/quality/ref_scene.h"
#include "bench/quality/synthetic_scenes.h"

extern char** environ;

namespace {
inline constexpr int kWidth = 640, kHeight = 480;

struct FilterType {
  int number;
  const char* name;
};
constexpr FilterType kFilterTypes[] = {{0, "NHNV"}, {1, "AHNV"}, {2, "AHSV"},  {3, "3"},       {4, "4"},
                                       {5, "BOX4"}, {6, "BOX16"}, {7, "BOX4F"}, {8, "BOX16F"}};
constexpr int kRatioBase = 2;

struct Scene {
  std::string name, pac;
  bool exact;
};

// Runs the program and waits; seconds taken, or -1 when it failed.
double runTimed(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int usage() {
  std::fprintf(stderr, "usage: quality_bench [-s samples] [-n runs] polyscan workdir [name=scene.pac ...]\n");
  return 1;
}

bool measureScene(const Scene& sc, const std::string& polyscan, const std::string& work, int samples, int runs) {
  RefScene scene;
  if (readRefScene(sc.pac.c_str(), kWidth, kHeight, &scene) != 0) return false;
  const auto t0 = std::chrono::steady_clock::now();
  const RefRender ref = renderReference(scene, samples);
  const double refSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  Picture truth = ref.picture;
  std::vector<FlatTriangle> flat;
  if (sc.exact) {
    if (flatTrianglesOf(scene, &flat) != 0) {
      freeRefScene(&scene);
      return false;
    }
    truth = exactAreaPicture(flat, kWidth, kHeight);
  }
  truth = inWholeLevels(truth);
  const Picture refLevels = inWholeLevels(ref.picture);
  const size_t triangles = scene.triangles.size();
  freeRefScene(&scene);
  writeNativePicture((work + "/ref_" + sc.name + ".6tv").c_str(), ref.picture, sc.name.c_str());
  size_t edgePixels = 0;
  meanError(truth, truth, ref.edge, &edgePixels);
  std::fprintf(stderr, "%s: %zu triangles, %zu edge pixels, reference %.2f s\n", sc.name.c_str(), triangles,
               edgePixels, refSeconds);

  struct Row {
    const char* filter;
    double all, edge, ms;
  };
  std::vector<Row> rows;
  if (sc.exact) rows.push_back({"ref", meanError(refLevels, truth, {}), meanError(refLevels, truth, ref.edge), 0});
  double baseMs = 0;
  for (const FilterType& ft : kFilterTypes) {
    const std::string out = work + "/" + sc.name + "_f" + std::to_string(ft.number) + ".6tv";
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
      const double t = runTimed({polyscan, "-D", "-R", "-r", std::to_string(kWidth), std::to_string(kHeight), "-f",
                                 std::to_string(ft.number), sc.pac, out});
      if (t < 0) {
        std::fprintf(stderr, "quality_bench: polyscan failed on %s with filter type %d\n", sc.pac.c_str(), ft.number);
        return false;
      }
      times.push_back(t);
    }
    Picture got;
    if (readNativePicture(out.c_str(), &got) != 0) return false;
    const double ms = median(times) * 1000;
    if (ft.number == kRatioBase) baseMs = ms;
    rows.push_back({ft.name, meanError(got, truth, {}), meanError(got, truth, ref.edge), ms});
  }
  for (const Row& r : rows) {
    if (r.ms == 0) {
      std::printf("| %s | %s | %.3f | %.3f | | |\n", sc.name.c_str(), r.filter, r.all, r.edge);
    } else {
      std::printf("| %s | %s | %.3f | %.3f | %.1f | %.2f |\n", sc.name.c_str(), r.filter, r.all, r.edge, r.ms,
                  r.ms / baseMs);
    }
  }
  std::fflush(stdout);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  int samples = kDefaultSamples, runs = 5;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    const int v = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "-s") == 0 && v >= 1 && v <= 256) samples = v;
    else if (std::strcmp(argv[i], "-n") == 0 && v >= 1) runs = v;
    else return usage();
  }
  if (argc - i < 2) return usage();
  const std::string polyscan = argv[i], work = argv[i + 1];
  std::vector<Scene> scenes;
  for (int k = i + 2; k < argc; ++k) {
    const char* eq = std::strchr(argv[k], '=');
    if (eq == nullptr) return usage();
    scenes.push_back({std::string(argv[k], static_cast<size_t>(eq - argv[k])), eq + 1, false});
  }
  for (const SyntheticInfo& s : kSyntheticScenes) {
    const std::string pac = work + "/" + s.name + ".pac";
    if (!writeSyntheticScene(s.kind, kWidth, kHeight, pac)) return 2;
    scenes.push_back({s.name, pac, true});
  }
  std::printf("| scene | filter | mean error | edge error | ms/frame | time / AHSV |\n");
  std::printf("|---|---|---:|---:|---:|---:|\n");
  for (const Scene& sc : scenes)
    if (!measureScene(sc, polyscan, work, samples, runs)) return 3;
  return 0;
}
