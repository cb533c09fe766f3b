/*
 * Renders a list of models one after another into a single directory and sums up the outcome. The
 * models' names are gathered and turned into picture names that don't collide before anything is
 * rendered; each model then goes through the caller's BatchSteps with its own copy of the
 * arguments. Exits are caught on this thread for the length of the loop, so a failing model leaves
 * a code in a list and the next one starts.
 */
#include "render/render_batch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <set>

#include "runtime/error.h"
#include "runtime/exit.h"
#include "render/depth_picture.h"

namespace {
constexpr const char* kProgram = "tavelle-render";

// What each exit code of a model's render says, for the summary.
const char* reasonOf(int code) {
  switch (code) {
    case 1: return "out of memory";
    case 2: return "model unreadable";
    case 3: return "bad camera";
    case 4: return "nothing in view";
    case 5: return "output not written";
    default: return "renderer error";
  }
}

std::string trimmed(const std::string& line) {
  // Blanks inside a name stay. The carriage return is cut too, so a list with CRLF line ends
  // works: for "  crate.obj \r", a is 2 and b is 10, which keeps 9 characters.
  const size_t a = line.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const size_t b = line.find_last_not_of(" \t\r");
  return line.substr(a, b - a + 1);
}

int makeOutDir(const char* dir) {
  struct stat st;
  if (::stat(dir, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return 0;
    Error("%s: -o %s: not a directory\n", kProgram, dir);
    return 1;
  }
  // mkdir makes just the last part of the path, so a missing parent still ends in the message
  // below. errno is then mkdir's, or stat's when that failed for a reason other than ENOENT.
  if (errno == ENOENT && ::mkdir(dir, 0777) == 0) return 0;
  Error("%s: -o %s: cannot make the directory: %s\n", kProgram, dir, std::strerror(errno));
  return 1;
}
}  // namespace

int batchModels(const BatchArgs& batch, std::vector<std::string>* models) {
  for (const char* m : batch.models) models->push_back(m);
  if (batch.listName == nullptr) return 0;
  std::ifstream list(batch.listName);
  if (!list) {
    Error("%s: --model-list %s: cannot read it: %s\n", kProgram, batch.listName, std::strerror(errno));
    return 1;
  }
  // One name a line; blank lines and lines from '#' on are skipped.
  for (std::string line; std::getline(list, line);) {
    const std::string name = trimmed(line);
    if (!name.empty() && name[0] != '#') models->push_back(name);
  }
  // getline ends the loop at the end of the file and on a read error alike; bad() tells the two
  // apart.
  if (list.bad()) {
    Error("%s: --model-list %s: cannot read it\n", kProgram, batch.listName);
    return 1;
  }
  return 0;
}

std::vector<std::string> batchPictureNames(const std::vector<std::string>& models, const std::string& outDir,
                                           PictureFormat picture) {
  namespace fs = std::filesystem;
  std::vector<std::string> stems;
  std::multiset<std::string> counts;
  for (const std::string& m : models) {
    std::string stem = fs::path(m).stem().string();
    if (stem.empty() || stem == "." || stem == "..") stem = "model";
    stems.push_back(stem);
    counts.insert(stem);
  }
  std::set<std::string> used;
  std::vector<std::string> names;
  for (size_t i = 0; i < models.size(); ++i) {
    std::string name = stems[i];
    // With a/x.obj, b/x.gltf and c/x.obj all three stems are x, so the names become x_obj, x_gltf
    // and x_obj_2.
    if (counts.count(name) > 1) {
      const std::string ext = fs::path(models[i]).extension().string();
      if (ext.size() > 1) name += "_" + ext.substr(1);
    }
    const std::string base = name;
    // Each try starts from base, giving x_2 and then x_3, not x_2_3. The check also catches a name
    // made here that equals another model's own stem.
    for (int n = 2; used.count(name) > 0; ++n) name = base + "_" + std::to_string(n);
    used.insert(name);
    names.push_back((fs::path(outDir) / (name + "." + formatWord(picture))).string());
  }
  return names;
}

int runBatch(const RenderArgs& args, PictureFormat picture, const BatchSteps& steps) {
  std::vector<std::string> models;
  if (batchModels(args.batch, &models) != 0) return kBadUsageExit;
  if (models.empty()) {
    Error("%s: --model-list %s names no models\n", kProgram, args.batch.listName);
    return kBadUsageExit;
  }
  if (makeOutDir(args.batch.outDir) != 0) return kWriteFailedExit;
  const std::vector<std::string> names = batchPictureNames(models, args.batch.outDir, picture);
  struct Failure {
    std::string model;
    int code;
  };
  std::vector<Failure> failures;
  // A model's failure ends its render, not the run.
  const bool was = catchExitsOnThisThread(true);
  for (size_t i = 0; i < models.size(); ++i) {
    RenderArgs one = args;
    one.modelName = models[i].c_str();
    one.outName = names[i].c_str();
    // A depth picture beside each picture: crate_depth.png (.pfm as asked).
    std::string depthName;
    if (args.output.depthName != nullptr) {
      // Each name ends in a dot and the format word, so the last dot is where the extension
      // starts: crate.v2.png gives crate.v2_depth.png.
      depthName = names[i].substr(0, names[i].find_last_of('.')) + "_depth" +
                  (depthIsPfm(args.output.depthName) ? ".pfm" : ".png");
      one.output.depthName = depthName.c_str();
    }
    int code = 0;
    try {
      steps.renderOne(one, picture);
    } catch (const CaughtExit& e) {
      code = steps.codeOf(e.code);
    } catch (const std::bad_alloc&) {
      Error("%s: error allocating memory\n", kProgram);
      code = kOutOfMemoryExit;
    }
    // Reached after a caught failure as well, so the clean-up runs before the next model either
    // way.
    steps.afterEach();
    if (code != 0) failures.push_back({models[i], code});
  }
  catchExitsOnThisThread(was);
  const size_t written = models.size() - failures.size();
  std::printf("tavelle-render: %zu of %zu models written to %s", written, models.size(), args.batch.outDir);
  std::printf(failures.empty() ? "\n" : "; %zu failed:\n", failures.size());
  for (const Failure& f : failures) std::printf("  %s: exit %d, %s\n", f.model.c_str(), f.code, reasonOf(f.code));
  std::fflush(stdout);
  return failures.empty() ? 0 : failures.front().code;
}
