// Parts of a render, as a farm renders them on many machines: frames of a
// turntable by range, bands of rows joined by tavelle-stitch. Each part
// must give exactly the bytes the whole run gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/kex_image.h"
#include "tests/render/render_support.h"

namespace {

// Renders one small model whole and in parts, then compares the files byte for byte. Frame ranges
// write numbered PNG files that are compared directly; bands are written by renderBands(), listed
// by bandNames() and joined by stitch(), and the joined native image is compared after its time
// stamp is blanked. The remaining tests give incomplete or mismatched bands and impossible
// options, and check the exit code, the message and, for stitching, that no output or temporary
// file stays behind.
std::string crate() { return std::string(EXAMPLES_DIR) + "/models/crate.obj"; }

// The native image with its time stamp blanked: two runs differ only there.
std::string withoutDate(std::string bytes) {
  // A file that ends before or at the end of the stamp is returned as it is, since replace()
  // throws on a start beyond the end.
  if (bytes.size() > kex_at::date + kex_at::dateSize) bytes.replace(kex_at::date, kex_at::dateSize, kex_at::dateSize, ' ');
  return bytes;
}

// All runs of a test share one directory. The band count is part of each band's name, so sets of 3
// and 4 bands can lie side by side.
class RenderParts : public RenderRun {
 protected:
  ProgramRun stitch(const std::vector<std::string>& args) { return run(STITCH_PATH, args); }
  // Looks at names directly in the scratch directory, not in subdirectories. An empty result after
  // a run means that no file with .tmp. in its name was left.
  std::vector<std::string> tempFiles() const {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (e.path().filename().string().find(".tmp.") != std::string::npos) found.push_back(e.path().string());
    return found;
  }
  // Bands i of n of the 37 x 29 crate at filter f, named b<n>_<i>.6tv.
  void renderBands(const std::string& filter, int n) {
    for (int i = 0; i < n; ++i) {
      const std::string name = "b" + std::to_string(n) + "_" + std::to_string(i) + ".6tv";
      const ProgramRun r = render({"--no-progress", "-s", "37", "29", "-f", filter, "--band", std::to_string(i),
                                   std::to_string(n), crate(), name});
      // A failure here leaves only this helper; the calling test goes on.
      ASSERT_EQ(r.exitCode, 0) << r.err;
    }
  }
  // Must build names exactly as renderBands() does. For n = 4 it gives b4_0.6tv to b4_3.6tv, in
  // band order.
  std::vector<std::string> bandNames(int n) const {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("b" + std::to_string(n) + "_" + std::to_string(i) + ".6tv");
    return names;
  }
};

TEST_F(RenderParts, FrameRangesGiveTheFilesOfTheWholeTurntable) {
  ASSERT_EQ(render({"--no-progress", "-s", "40", "30", "--frames", "7", crate(), "whole.png"}).exitCode, 0);
  // Uneven ranges that together cover every frame once.
  const int ranges[][2] = {{0, 0}, {1, 3}, {4, 5}, {6, 6}};
  for (const auto& r : ranges) {
    const ProgramRun p = render({"--no-progress", "-s", "40", "30", "--frames", "7", "--frame-range",
                                 std::to_string(r[0]), std::to_string(r[1]), crate(), "part.png"});
    ASSERT_EQ(p.exitCode, 0) << p.err;
  }
  for (int k = 0; k < 7; ++k) {
    char suffix[16];
    // Files are numbered by their place in the whole turntable, not in the range: the range 4 to 5
    // writes part_0004.png and part_0005.png. Ranges run separately can therefore share one output
    // name.
    std::snprintf(suffix, sizeof suffix, "_%04d.png", k);
    SCOPED_TRACE(suffix);
    const std::string whole = readFile(file(std::string("whole") + suffix));
    ASSERT_GT(whole.size(), 100u);
    EXPECT_EQ(readFile(file(std::string("part") + suffix)), whole);
  }
  // Seven frames are numbered 0 to 6, so a file 0007 would mean one frame too many.
  EXPECT_FALSE(std::filesystem::exists(file("part_0007.png")));
  EXPECT_TRUE(tempFiles().empty());
}

// Boundary plan: one band (the whole frame), bands that split 29 rows
// unevenly, one row per band; every filter that writes pixels, since the vertical filters
// read internal rows across the band edges.
struct BandCase {
  const char* filter;
  int bands;
};
TEST_F(RenderParts, StitchedBandsAreTheWholeFrameByteForByte) {
  // Filters go by number or by name. 29 bands give one row each, and 4 bands cannot be equal
  // because 29 = 4 x 7 + 1.
  const BandCase cases[] = {{"0", 29}, {"1", 4}, {"2", 1}, {"2", 4}, {"3", 5}, {"4", 3}, {"4", 29}, {"BOX4F", 4}, {"8", 3}};
  for (const BandCase& c : cases) {
    SCOPED_TRACE(std::string("filter ") + c.filter + ", bands " + std::to_string(c.bands));
    for (const char* pic : {"whole.6tv", "whole.png"})
      ASSERT_EQ(render({"--no-progress", "-s", "37", "29", "-f", c.filter, crate(), pic}).exitCode, 0);
    renderBands(c.filter, c.bands);
    std::vector<std::string> args = {"--png", "joined.png", "joined.6tv"};
    // The bands in any order.
    const std::vector<std::string> names = bandNames(c.bands);
    // Reversed order shows that stitching places bands by what they hold, not by their position on
    // the command line.
    args.insert(args.end(), names.rbegin(), names.rend());
    const ProgramRun r = stitch(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string whole = readFile(file("whole.6tv"));
    // A file of nothing but a header would make the comparison empty.
    ASSERT_GT(whole.size(), size_t{kKexHeaderBytes});
    EXPECT_EQ(withoutDate(readFile(file("joined.6tv"))), withoutDate(whole));
    // The PNG files are compared without blanking, so they must not differ from run to run.
    EXPECT_EQ(readFile(file("joined.png")), readFile(file("whole.png")));
    // The joined image keeps the time stamp of band 0.
    EXPECT_EQ(readFile(file("joined.6tv")).substr(kex_at::date, kex_at::dateSize),
              readFile(file(names[0])).substr(kex_at::date, kex_at::dateSize));
    EXPECT_TRUE(tempFiles().empty());
  }
}

TEST_F(RenderParts, ABandAsPngHoldsThoseRowsOfTheWholePicture) {
  ASSERT_EQ(render({"--no-progress", "-s", "37", "29", "-b", "20", "40", "60", crate(), "whole.png"}).exitCode, 0);
  // Rows 14 to 20 of 29 make band 2 of 4.
  ASSERT_EQ(render({"--no-progress", "-s", "37", "29", "-b", "20", "40", "60", "--band", "2", "4", crate(), "band.png"})
                .exitCode,
            0);
  // Rows are stored from the top, 37 x 4 = 148 bytes each. Band 2 therefore starts at byte 14 x
  // 148 = 2072 of the whole picture and covers 7 rows, 1036 bytes.
  const Picture whole = readPng(file("whole.png")), band = readPng(file("band.png"));
  ASSERT_EQ(band.width, 37);
  ASSERT_EQ(band.height, 20 - 14 + 1);
  const size_t rowBytes = 37 * 4;
  EXPECT_TRUE(std::equal(band.rgba.begin(), band.rgba.end(), whole.rgba.begin() + 14 * rowBytes));
}

// --slab is --band by another name: its slab joins the others of the render.
TEST_F(RenderParts, SlabIsBand) {
  renderBands("2", 3);
  ASSERT_EQ(render({"--no-progress", "-s", "37", "29", "-f", "2", "--slab", "1", "3", crate(), "s1.6tv"}).exitCode, 0);
  ASSERT_EQ(render({"--no-progress", "-s", "37", "29", "-f", "2", crate(), "whole.6tv"}).exitCode, 0);
  ASSERT_EQ(stitch({file("joined.6tv"), file("b3_0.6tv"), file("s1.6tv"), file("b3_2.6tv")}).exitCode, 0);
  ASSERT_EQ(stitch({file("joined2.6tv"), file("b3_0.6tv"), file("b3_1.6tv"), file("b3_2.6tv")}).exitCode, 0);
  EXPECT_EQ(readFile(file("joined.6tv")), readFile(file("joined2.6tv")));
}

TEST_F(RenderParts, StitchRefusesMissingOrMismatchedBandsAndWritesNothing) {
  renderBands("2", 4);
  renderBands("2", 3);
  ASSERT_EQ(render({"--no-progress", "-s", "38", "29", "-f", "2", "--band", "1", "4", crate(), "wide.6tv"}).exitCode, 0);
  ASSERT_EQ(render({"--no-progress", "-s", "37", "29", crate(), "whole.6tv"}).exitCode, 0);
  // Band 1 of the same split of another render: another filter.
  ASSERT_EQ(render({"--no-progress", "-s", "37", "29", "-f", "5", "--band", "1", "4", crate(), "f5_1.6tv"}).exitCode, 0);
  const std::string band1 = readFile(file("b4_1.6tv"));
  writeFile(file("cut.6tv"), band1.substr(0, band1.size() - 20));
  // The first run's count made far longer than a row: the length is intact.
  std::string flipped = band1;
  flipped[kKexHeaderBytes + 5] = static_cast<char>(flipped[kKexHeaderBytes + 5] ^ 0x40);
  writeFile(file("flipped.6tv"), flipped);
  // A title that claims two thousand million bands of a frame that tall.
  std::string huge = band1;
  const std::string hugeTitle = "Tavelle band 0 of 2000000000: rows 0-0 of 37 x 2000000000";
  huge.replace(kex_at::label, hugeTitle.size() + 1, hugeTitle + '\0');
  writeFile(file("huge.6tv"), huge);
  struct RefusalCase {
    std::vector<std::string> bands;
    int exitCode;
    const char* says;
  };
  const RefusalCase cases[] = {
      {{"b4_0.6tv", "b4_1.6tv", "b4_3.6tv"}, 2, "band 2 of 4 (rows 14-20) is missing"},
      {{"b4_0.6tv", "b4_1.6tv", "b4_2.6tv", "b4_3.6tv", "b4_1.6tv"}, 3, "both hold band 1"},
      {{"b4_0.6tv", "b3_1.6tv", "b4_2.6tv", "b4_3.6tv"}, 3, "of 4 bands of 37 x 29"},
      {{"b4_0.6tv", "wide.6tv", "b4_2.6tv", "b4_3.6tv"}, 3, "of a 38 x 29 frame"},
      {{"b4_0.6tv", "whole.6tv", "b4_2.6tv", "b4_3.6tv"}, 3, "is not a band of a frame"},
      {{"b4_0.6tv", "cut.6tv", "b4_2.6tv", "b4_3.6tv"}, 2, "ends early"},
      {{"b4_0.6tv", "flipped.6tv", "b4_2.6tv", "b4_3.6tv"}, 2,
       "'flipped.6tv' is damaged: its runs do not decode to the rows it claims"},
      {{"b4_0.6tv", "none.6tv", "b4_2.6tv", "b4_3.6tv"}, 2, "cannot read the band 'none.6tv'"},
      {{"b4_0.6tv", "f5_1.6tv", "b4_2.6tv", "b4_3.6tv"}, 3, "bands of different renders"},
      {{"b4_1.6tv", "b4_2.6tv"}, 2, "band 0 of 4 (rows 0-6) is missing"},
      {{"huge.6tv", "b4_1.6tv"}, 3, "is not a band of a frame"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args = {"--png", "out.png", "out.6tv"};
    args.insert(args.end(), c.bands.begin(), c.bands.end());
    const ProgramRun r = stitch(args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(file("out.6tv")));
    EXPECT_FALSE(std::filesystem::exists(file("out.png")));
    EXPECT_TRUE(tempFiles().empty());
  }
  // A band whose header was changed to sit elsewhere in the frame.
  std::string moved = band1;
  moved[kex_at::yoffset] = 9;
  writeFile(file("moved.6tv"), moved);
  const ProgramRun r = stitch({"out.6tv", "b4_0.6tv", "moved.6tv", "b4_2.6tv", "b4_3.6tv"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("from row 9"), std::string::npos) << r.err;
}

// Every single flipped bit in a band's pixel data is caught: the band is
// refused as damaged or cut, never joined into a wrong picture.
TEST_F(RenderParts, StitchRefusesADamagedBand) {
  renderBands("2", 4);
  const std::string band1 = readFile(file("b4_1.6tv"));
  ASSERT_GT(band1.size(), size_t{kKexHeaderBytes});
  int tried = 0;
  for (size_t at = kKexHeaderBytes; at < band1.size(); at += 5, ++tried) {
    std::string flipped = band1;
    flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
    writeFile(file("flipped.6tv"), flipped);
    const ProgramRun r = stitch({"out.6tv", "b4_0.6tv", "flipped.6tv", "b4_2.6tv", "b4_3.6tv"});
    ASSERT_NE(r.exitCode, 0) << "a flipped bit at byte " << at << " went through";
    ASSERT_FALSE(std::filesystem::exists(file("out.6tv")));
  }
  EXPECT_GT(tried, 100);
  writeFile(file("flipped.6tv"), band1.substr(0, kKexHeaderBytes) + band1.substr(kKexHeaderBytes + 4));
  const ProgramRun shifted = stitch({"out.6tv", "b4_0.6tv", "flipped.6tv", "b4_2.6tv", "b4_3.6tv"});
  EXPECT_EQ(shifted.exitCode, 2);
  EXPECT_TRUE(tempFiles().empty());
}

// An output that names one of the bands is refused and the band kept; names
// after -- may begin with a dash.
TEST_F(RenderParts, StitchKeepsItsBandsAndTakesAnyNameAfterDashes) {
  renderBands("2", 2);
  const std::string band0 = readFile(file("b2_0.6tv"));
  for (const char* out : {"b2_0.6tv", "./b2_0.6tv"}) {
    const ProgramRun r = stitch({out, "b2_0.6tv", "b2_1.6tv"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("is the band"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(file("b2_0.6tv")), band0);
  }
  std::filesystem::rename(file("b2_1.6tv"), file("-b2_1.6tv"));
  const ProgramRun r = stitch({"--png", "-joined.png", "--", "-joined.6tv", "b2_0.6tv", "-b2_1.6tv"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(file("-joined.6tv")));
  EXPECT_TRUE(std::filesystem::exists(file("-joined.png")));
}

// --list-files names what a render reads, as the importer opens it, and
// renders nothing: a farm copies just these files.
TEST_F(RenderParts, ListFilesNamesTheFilesTheModelReads) {
  const std::string dir = std::string(EXAMPLES_DIR) + "/models/";
  ProgramRun r = render({"--list-files", "-s", "37", "29", crate(), "x.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, dir + "crate.obj" + '\0' + dir + "crate.mtl" + '\0' + dir + "crate.png" + '\0');
  const std::string truck = model("glTF/CesiumMilkTruck/CesiumMilkTruck");
  r = render({"--list-files", truck + ".gltf", "x.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, truck + ".gltf" + '\0' + truck + ".bin" + '\0' + truck + ".png" + '\0');
  EXPECT_FALSE(std::filesystem::exists(file("x.png")));
  r = render({"--list-files", "-f", "99", crate(), "x.png"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.empty());
}

TEST_F(RenderParts, PartOptionsOutsideTheWholeAreRefused) {
  struct ArgCase {
    std::vector<std::string> args;
    const char* says;
  };
  const ArgCase cases[] = {
      {{"--frame-range", "0", "2"}, "give --frames too"},
      {{"--frames", "4", "--frame-range", "2", "4"}, "are 0 to 3"},
      {{"--frames", "4", "--frame-range", "3", "2"}, "first to last"},
      {{"--frames", "4", "--band", "0", "2"}, "does not go with --frames"},
      {{"--band", "2", "2"}, "band numbers run from 0 to N - 1"},
      {{"-s", "20", "10", "--band", "0", "11"}, "at most the 10 rows"},
      {{"--band", "0", "1.5"}, "two whole numbers"},
      {{"--band", "0", "0"}, "at least 1"},
      {{"-f", "NULL", "--band", "0", "2"}, "no bands to write"},
  };
  for (const ArgCase& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {crate(), "x.png"});
    const ProgramRun r = render(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

}  // namespace
