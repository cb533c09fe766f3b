// tavelle-stitch: the bands of one picture, rendered apart, into the image
// rendering it whole gives.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "tools/common/atomic_file.h"
#include "tools/common/band_image.h"
#include "tools/common/picture_write.h"

namespace {

constexpr const char* kProgram = "tavelle-stitch";
// The exit codes, which --help lists.
constexpr int kDoneExit = 0;            // written
constexpr int kBadUsageExit = 1;        // the command line is wrong
constexpr int kBandUnreadableExit = kBandUnreadable;  // missing, unreadable, damaged or cut short
constexpr int kBandMismatchExit = kBandNotABand;      // not a band, of another picture or split, or twice
constexpr int kWriteFailedExit = 5;     // the output not written

bool endsWith(const std::string& name, const char* ext) {
  const size_t m = std::strlen(ext);
  // The length is tested first, because the subtraction would wrap round for a name shorter than
  // ext.
  return name.size() >= m && name.compare(name.size() - m, m, ext) == 0;
}

// An empty pngName means that no PNG is wanted. bandNames keeps the order of the command line,
// which need not be the order of the bands.
struct StitchArgs {
  std::string outName, pngName;
  std::vector<std::string> bandNames;
};

void printStitchHelp() {
  std::printf(
      "Usage: tavelle-stitch [--png out.png] out.6tv band...\n"
      "Joins the bands of one frame (written by tavelle-render --band I N) into the\n"
      "native image, and with --png also the PNG, that rendering the whole frame in one\n"
      "run writes. Every band must be there once, all of the same render, frame and\n"
      "split, and undamaged. The result carries the time stamp of band 0; outputs\n"
      "appear complete or not at all. Names after -- are files, whatever they begin with.\n"
      "\n"
      "Exit codes: 0 written, 1 bad usage, 2 a band missing, unreadable or damaged, 3\n"
      "bands that do not belong together, 5 output not written.\n");
}

int parseStitchArgs(int argc, char** argv, StitchArgs* a) {
  bool names = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (names) {
      (a->outName.empty() ? a->outName : a->bandNames.emplace_back()) = arg;
      continue;
    }
    if (arg == "--") {
      names = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      printStitchHelp();
      std::exit(kDoneExit);
    }
    if (arg == "--png") {
      if (i + 1 >= argc) {
        Error("%s: --png needs a file name\n", kProgram);
        return 1;
      }
      a->pngName = argv[++i];
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      Error("%s: unknown option '%s' (see --help)\n", kProgram, arg.c_str());
      return 1;
    }
    if (a->outName.empty())
      a->outName = arg;
    else
      a->bandNames.push_back(arg);
  }
  if (a->outName.empty() || a->bandNames.empty()) {
    Error("%s: needs the output image and the band files (see --help)\n", kProgram);
    return 1;
  }
  if (!endsWith(a->outName, ".6tv") || (!a->pngName.empty() && !endsWith(a->pngName, ".png"))) {
    Error("%s: name the output .6tv and the --png picture .png\n", kProgram);
    return 1;
  }
  // An output that is one of the bands would overwrite it.
  for (const std::string* out : {&a->outName, &a->pngName}) {
    struct stat o;
    if (out->empty() || ::stat(out->c_str(), &o) != 0) continue;
    for (const std::string& band : a->bandNames) {
      struct stat b;
      if (::stat(band.c_str(), &b) == 0 && b.st_dev == o.st_dev && b.st_ino == o.st_ino) {
        Error("%s: the output '%s' is the band '%s': name another output\n", kProgram, out->c_str(), band.c_str());
        return 1;
      }
    }
  }
  return 0;
}

// The bands, each at its own index; every one of them there exactly once.
int placeBands(const StitchArgs& a, std::vector<BandFile>& opened, std::vector<BandFile>* bands) {
  for (size_t i = 0; i < opened.size(); ++i) {
    const int rc = openBandFile(kProgram, a.bandNames[i], &opened[i]);
    if (rc != 0) return rc;
  }
  const BandFile& first = opened.front();
  for (size_t i = 0; i < opened.size(); ++i) {
    const BandFile& b = opened[i];
    if (b.bands != first.bands || b.width != first.width || b.height != first.height) {
      Error("%s: '%s' is band %d of %d of a %d x %d frame, but '%s' is of %d bands of %d x %d\n", kProgram,
            a.bandNames[i].c_str(), b.band, b.bands, b.width, b.height, a.bandNames[0].c_str(), first.bands,
            first.width, first.height);
      return kBandMismatchExit;
    }
    if (b.render != first.render) {
      Error("%s: '%s' and '%s' are bands of different renders (another model, its files or other render "
            "options)\n",
            kProgram, a.bandNames[0].c_str(), a.bandNames[i].c_str());
      return kBandMismatchExit;
    }
  }
  auto missing = [&](int32_t k) {
    const BandRows r = bandRows(k, first.bands, first.height);
    Error("%s: band %d of %d (rows %d-%d) is missing\n", kProgram, k, first.bands, r.y0, r.y1 - 1);
    return kBandUnreadableExit;
  };
  // The count the titles claim is checked against the files given before
  // anything is sized by it.
  if (size_t(first.bands) > opened.size()) {
    std::vector<int32_t> given;
    for (const BandFile& b : opened) given.push_back(b.band);
    std::sort(given.begin(), given.end());
    int32_t k = 0;
    for (int32_t g : given) {
      if (g > k) break;
      if (g == k) ++k;
    }
    return missing(k);
  }
  std::vector<int> at(size_t(first.bands), -1);
  for (size_t i = 0; i < opened.size(); ++i) {
    const BandFile& b = opened[i];
    if (at[size_t(b.band)] >= 0) {
      Error("%s: '%s' and '%s' both hold band %d\n", kProgram, a.bandNames[size_t(at[size_t(b.band)])].c_str(),
            a.bandNames[i].c_str(), b.band);
      return kBandMismatchExit;
    }
    at[size_t(b.band)] = static_cast<int>(i);
  }
  for (int k = 0; k < first.bands; ++k)
    if (at[size_t(k)] < 0) return missing(k);
  for (int k = 0; k < first.bands; ++k) {
    bands->push_back(opened[size_t(at[size_t(k)])]);
    opened[size_t(at[size_t(k)])].image = nullptr;
  }
  return 0;
}

// Owns the opened files while they are checked. After success the loop finds only null images to
// close; after a failure it closes whatever was opened, and bands is still empty, as placeBands
// fills it only after its last check.
int orderBands(const StitchArgs& a, std::vector<BandFile>* bands) {
  std::vector<BandFile> opened(a.bandNames.size());
  const int rc = placeBands(a, opened, bands);
  for (BandFile& b : opened) closeBandFile(&b);
  return rc;
}

// Streams the bands' rows into the native image at temp, keeping them for
// the PNG when one is wanted.
int joinBands(const StitchArgs& a, std::vector<BandFile>& bands, const AtomicFile& out,
              std::vector<uint8_t>* rgba) {
  const int32_t width = bands.front().width, height = bands.front().height;
  NativeWriter writer;
  if (openNativeWriter(&writer, kProgram, out.tempName(), width, height, "", 0, bands.front().date.c_str()) != 0)
    return kWriteFailedExit;
  std::vector<uint8_t> row(size_t(width) * 4);
  // No room is reserved from the size the titles claim: the picture grows
  // with the rows the bands really hold, so a small band claiming a huge
  // picture fails on its first missing row, not on an allocation.
  int rc = 0;
  for (size_t k = 0; k < bands.size() && rc == 0; ++k) {
    for (int32_t y = bands[k].rows.y0; y < bands[k].rows.y1 && rc == 0; ++y) {
      rc = readBandRow(&bands[k], kProgram, row.data());
      if (rc == 0 && writeNativeRow(&writer, kProgram, row.data()) != 0) rc = kWriteFailedExit;
      if (rc == 0 && !a.pngName.empty()) rgba->insert(rgba->end(), row.begin(), row.end());
    }
  }
  if (rc == 0 && finishNativeWriter(&writer, kProgram) != 0) rc = kWriteFailedExit;
  freeNativeWriter(&writer);
  return rc;
}

// A write that fails inside the image library ends the program here.
void stitchExit(int code) { std::exit(atomicExitCode(code, kWriteFailedExit)); }

}  // namespace

int main(int argc, char** argv) {
  setExitRoutine(stitchExit);
  installTempFileCleanup();
  useImageLibrary(ImageLibrary::full);
  StitchArgs args;
  if (parseStitchArgs(argc, argv, &args) != 0) return kBadUsageExit;
  AtomicFile native, png;
  if (beginAtomicFile(kProgram, args.outName, &native) != 0 ||
      (!args.pngName.empty() && beginAtomicFile(kProgram, args.pngName, &png) != 0))
    ourExit(kWriteFailedExit);
  std::vector<BandFile> bands;
  int rc = orderBands(args, &bands);
  std::vector<uint8_t> rgba;
  if (rc == 0) rc = joinBands(args, bands, native, &rgba);
  for (BandFile& b : bands) closeBandFile(&b);
  if (rc == 0 && !args.pngName.empty()) {
    const int32_t width = bands.front().width, height = bands.front().height;
    if (writeRenderPng(kProgram, png.fd(), args.pngName.c_str(), width, height, std::move(rgba)) != 0)
      rc = kWriteFailedExit;
  }
  if (rc == 0 && commitAtomicFile(kProgram, &native) != 0) rc = kWriteFailedExit;
  if (rc == 0 && !args.pngName.empty() && commitAtomicFile(kProgram, &png) != 0) rc = kWriteFailedExit;
  if (rc != 0) {
    abandonAtomicFile(&native);
    abandonAtomicFile(&png);
  }
  return rc;
}
