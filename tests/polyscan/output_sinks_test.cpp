// The output descriptor's sinks: the image file written as merged runs, the
// display sink's clipping, and the set-up of each configuration.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/disp_params.h"
#include "display/display.h"
#include "image/image.h"
#include "polyscan/bld_scn.h"
#include "polyscan/frame.h"
#include "polyscan/output_desc.h"
#include "polyscan/output_setup.h"
#include "polyscan/run2disk.h"
#include "polyscan/run2disp.h"
#include "polyscan/run_build.h"
#include "polyscan/skeleton.h"
#include "tests/display/display_fixture.h"
#include "tests/runtime/test_support.h"

namespace {

// Its four bytes are copied into PixelShade colours and filled directly from the image library's
// RGBA rows, so the members must stay in this order with nothing added.
struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

constexpr Fix1616 fx(double v) { return static_cast<Fix1616>(v * 65536.0); }
constexpr Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

// coverage carries the piece's width in pixels as 16.16; in these tests the widths of a row's
// pieces add up to the frame's width.
PixelShade pieceOf(Rgba c, double width) {
  PixelShade p{};
  std::memcpy(p.colour, &c, 4);
  p.coverage = fx(width);
  return p;
}

// Renders internal rows from the top through the row builder, each row
// made of the given pieces, and cleans the descriptor.
void renderRows(Frame* f, const std::vector<PixelShade>& pieces) {
  // Counts internal rows, which can outnumber the image's: 480 image rows of filter type 2 take
  // 961 passes.
  for (int32_t r = f->od->height - 1; r >= 0; --r) bldScn(f, r, static_cast<int32_t>(pieces.size()), 0, pieces.data());
}

// Holds a frame whose sink is an image file, from set-up to teardown. There is no destructor, so a
// test that wants the finished file must call finish() before reading it.
struct DiskFrame {
  Display display{};
  DispParams params{};
  OutputDesc* od = nullptr;
  Frame* frame = nullptr;
  DiskFrame(int32_t w, int32_t h, int16_t filterType, const std::string& name) {
    display.window.width = w;
    display.window.height = h;
    params.filtertype = filterType;
    params.diskflag = 1;
    params.diskname = name.c_str();
    od = newOutputDesc();
    takeRef(od);
    initOutputDesc(od, &params, RenderOptions{.title = "sink test"}, &display);
    frame = newFrame(od, RenderOptions{}, FrameScene{});
  }
  // cleanOutputDesc comes first because it still needs the frame, and it turns rows never rendered
  // into background; the descriptor goes last, after the frame built on it.
  void finish() {
    cleanOutputDesc(frame);
    freeFrame(frame);
    releaseRef(od);
  }
};

// The file's pixels through the image library, top row first.
struct ReadBack {
  int32_t width = 0, height = 0;
  std::vector<std::vector<Rgba>> rows;
};
// False means a failed open, a failed preparation or a row that did not yield xres pixels; the
// image is released on these paths too.
bool readBack(const std::string& name, ReadBack* out) {
  Image* image = newImage(IMAGE_KIND_KEX);
  takeRef(image);
  bool ok = image->mth->openImage(image, name.c_str(), 0) == 0 && image->mth->prepReadImage(image, 0) == 0;
  if (ok) {
    out->width = image->xres;
    out->height = image->yres;
    out->rows.assign(out->height, std::vector<Rgba>(out->width));
    for (auto& row : out->rows) {
      if (image->mth->fstrm2rgba8(image, out->width, reinterpret_cast<uint8_t*>(row.data())) != out->width) {
        ok = false;
        break;
      }
    }
  }
  releaseRef(image);
  return ok;
}

off_t fileSize(const std::string& name) {
  struct stat st{};
  return stat(name.c_str(), &st) == 0 ? st.st_size : -1;
}

// A file's size is the header plus 6 bytes for each stored run, which lets the tests count runs
// without decoding them.
constexpr off_t kHeaderBytes = 1024, kRunBytes = 6;

// A row of 64 equal pixels must shrink to one run, so 7 rows give 1024 + 7 * 6 = 1066 bytes, also
// for types 2 and 4, which have more internal rows than image rows.
TEST(DiskSink, OneColourFrameIsOneRunPerRow) {
  CapturedMessages messages;
  for (int16_t type : {int16_t{1}, int16_t{2}, int16_t{4}}) {
    SCOPED_TRACE(testing::Message() << "filter type " << type);
    const std::string name = messages.dir().file("flat.6tv");
    DiskFrame f(64, 7, type, name);
    // Pieces cut inside pixels and on their edges all average to the colour.
    renderRows(f.frame, {pieceOf(kRed, 10.25), pieceOf(kRed, 0.5), pieceOf(kRed, 20.0), pieceOf(kRed, 33.25)});
    f.finish();
    EXPECT_EQ(fileSize(name), kHeaderBytes + 7 * kRunBytes);
    ReadBack back;
    ASSERT_TRUE(readBack(name, &back)) << messages.text();
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.height, 7);
    for (const auto& row : back.rows)
      for (const Rgba& p : row) ASSERT_EQ(p, kRed);
  }
}

// Three pieces become two runs per row: 2 + 3 red pixels, then 3 blue. That is 1024 + 2 * 2 * 6 =
// 1048 bytes, where unmerged runs would take 1060. Pixel 4 is the last red and 5 the first blue.
TEST(DiskSink, NeighbouringRunsOfOneColourMerge) {
  CapturedMessages messages;
  const std::string name = messages.dir().file("two.6tv");
  DiskFrame f(8, 2, 0, name);
  renderRows(f.frame, {pieceOf(kRed, 2.0), pieceOf(kRed, 3.0), pieceOf(kBlue, 3.0)});
  f.finish();
  EXPECT_EQ(fileSize(name), kHeaderBytes + 2 * 2 * kRunBytes);
  ReadBack back;
  ASSERT_TRUE(readBack(name, &back));
  EXPECT_EQ(back.rows[1][4], kRed);
  EXPECT_EQ(back.rows[1][5], kBlue);
}

TEST(DiskSink, TopInternalRowIsTheFilesFirstRow) {
  CapturedMessages messages;
  const std::string name = messages.dir().file("rows.6tv");
  DiskFrame f(3, 3, 1, name);
  const PixelShade red = pieceOf(kRed, 3.0);
  bldScn(f.frame, 2, 1, 0, &red);
  f.finish();  // rows 1 and 0 become background
  ReadBack back;
  ASSERT_TRUE(readBack(name, &back));
  EXPECT_EQ(back.rows[0][0], kRed);
  EXPECT_EQ(back.rows[2][0], (Rgba{0, 0, 0, 0}));
}

TEST(DiskSink, Type2On640x480IsA961RowRasterAnd480RowImage) {
  CapturedMessages messages;
  const std::string name = messages.dir().file("big.6tv");
  DiskFrame f(640, 480, 2, name);
  EXPECT_EQ(f.od->width, 640);
  EXPECT_EQ(f.od->height, 961);
  renderRows(f.frame, {pieceOf(kWhite, 640.0)});
  f.finish();
  ReadBack back;
  ASSERT_TRUE(readBack(name, &back));
  EXPECT_EQ(back.width, 640);
  EXPECT_EQ(back.height, 480);
}

// The null filter still creates the file with its header, but no run reaches it: the size is 1024
// although four rows went through bldScn.
TEST(DiskSink, NullFilterLeavesTheHeaderAlone) {
  CapturedMessages messages;
  const std::string name = messages.dir().file("null.6tv");
  DiskFrame f(16, 4, -1, name);
  renderRows(f.frame, {pieceOf(kWhite, 16.0)});
  EXPECT_EQ(f.frame->disk.row, -1);
  f.finish();
  EXPECT_EQ(fileSize(name), kHeaderBytes);
}

using DiskSinkDeath = testing::Test;

TEST(DiskSinkDeath, UncreatableFileExits11) {
  EXPECT_EXIT(
      {
        DiskFrame f(4, 4, 1, "/nonexistent-dir/out.6tv");
        f.finish();
      },
      testing::ExitedWithCode(11), "creatKEXImage: Error opening '/nonexistent-dir/out.6tv'");
}

// Has the signature of the sbrun2fstrm method; its nonzero return reports a failed write.
int failingWrite(Image*, int32_t, SbRun*) { return 1; }

TEST(DiskSinkDeath, FailedRunWriteNamesThePendingRowAndExits14) {
  TempDir dir;
  const std::string name = dir.file("fail.6tv");
  // The statement runs in a child process, so the swapped method table stays out of other tests.
  // The table is copied whole to replace one method and keep the rest working. Rendering starts at
  // the top of 3 rows, so the row named in the error is 2.
  EXPECT_EXIT(
      {
        DiskFrame f(4, 3, 1, name);
        Image* image = static_cast<Image*>(f.od->sinkObjs[1]);
        static ImageMethods failing;
        failing = *image->mth;
        failing.sbrun2fstrm = failingWrite;
        image->mth = &failing;
        renderRows(f.frame, {pieceOf(kWhite, 4.0)});
      },
      testing::ExitedWithCode(14), "run2disk: Error at scanline 2\n");
}

// The display sink with a display that records fillRow.
struct FillCall {
  int16_t x, y, count;
};
std::vector<FillCall>& fills() {
  static std::vector<FillCall> f;
  return f;
}
int recordFill(Display*, int16_t x, int16_t y, int16_t count, const void*) {
  fills().push_back({x, y, count});
  return 0;
}

// want is read only when drawn is true; for the other cases the test asks that fillRow was not
// called at all.
struct DispCase {
  int32_t x, row, count;
  bool drawn;
  FillCall want;
  const char* why;
};

// Clipping keeps the overlap with columns 0 to 19: x -3 with count 10 covers -3 to 6, leaving x 0
// and count 7, while x -5 with count 5 ends at -1 and leaves nothing. Rows outside 0 to 9 are
// dropped whole.
TEST(DisplaySink, RunsAreClippedToTheWindow) {
  const DispCase cases[] = {
      {-3, 5, 10, true, {0, 5, 7}, "starts left of the window"},
      {2, 0, 5, true, {2, 0, 5}, "inside"},
      {15, 3, 10, true, {15, 3, 5}, "ends right of the window"},
      {-5, 3, 30, true, {0, 3, 20}, "wider than the window"},
      {-5, 3, 5, false, {}, "ends left of the window"},
      {20, 3, 5, false, {}, "starts right of the window"},
      {0, -1, 5, false, {}, "below the window"},
      {0, 10, 5, false, {}, "above the window"},
  };
  Display d{};
  d.window.width = 20;
  d.window.height = 10;
  d.mths.fillRow = recordFill;
  OutputDesc* od = newOutputDesc();
  takeRef(od);
  od->sinkObjs[0] = &d;
  Frame* frame = newFrame(od, RenderOptions{}, FrameScene{});
  const uint8_t pixel[4] = {1, 2, 3, 4};
  for (const DispCase& c : cases) {
    SCOPED_TRACE(c.why);
    fills().clear();
    run2Disp(frame, pixel, 0, c.x, c.row, c.count);
    if (!c.drawn) {
      EXPECT_TRUE(fills().empty());
      continue;
    }
    ASSERT_EQ(fills().size(), 1u);
    EXPECT_EQ(fills()[0].x, c.want.x);
    EXPECT_EQ(fills()[0].y, c.want.y);
    EXPECT_EQ(fills()[0].count, c.want.count);
  }
  // The display is a local object for which no reference was taken, so the descriptor must let go
  // of it before teardown.
  od->sinkObjs[0] = nullptr;
  freeFrame(frame);
  releaseRef(od);
}

TEST(OutputSetup, NoScreenNoDiskMeansNoSink) {
  Display d{};
  d.window.width = 8;
  d.window.height = 4;
  DispParams params{};
  params.filtertype = 4;
  OutputDesc* od = newOutputDesc();
  takeRef(od);
  initOutputDesc(od, &params, RenderOptions{}, &d);
  Frame* frame = newFrame(od, RenderOptions{}, FrameScene{});
  // With neither screenflag nor diskflag set, the sink methods are NULL_RTN, yet the row buffers
  // exist and rows can still be rendered.
  for (int i = 0; i < kNumSinks; ++i) EXPECT_EQ(od->sinkMths[i], static_cast<SinkFn>(NULL_RTN)) << i;
  EXPECT_EQ(od->sinkObjs[0], nullptr);
  EXPECT_EQ(od->sinkObjs[1], nullptr);
  for (int i = 0; i < kNumRowBufs; ++i) EXPECT_NE(od->rowBufs[i], nullptr) << "type 4 keeps two row sets";
  renderRows(frame, {pieceOf(kWhite, 8.0)});
  cleanOutputDesc(frame);
  for (int i = 0; i < kNumRowBufs; ++i) EXPECT_EQ(od->rowBufs[i], nullptr);
  freeFrame(frame);
  releaseRef(od);
}

// rowBufs is how many buffers are set from index 0 on, the rest being null; wideBufs says whether
// all or none of the wide buffers exist.
struct StageCase {
  int16_t filterType;
  RunStageFn run;
  uint16_t internal;
  int rowBufs;
  bool wideBufs = false;
};

TEST(OutputSetup, FilterTypeChoosesBuilderHeightAndRowSets) {
  // The row buffers come in fives: one set for types 2 and 3, two for type 4. Types 9 and -2,
  // outside the known range, get bldRunAHNV as type 1 does.
  const StageCase cases[] = {
      {-1, NULL_RTN, 10, 0}, {0, bldRunNHNV, 10, 0}, {1, bldRunAHNV, 10, 0}, {2, bldRunAHSV, 21, 5},
      {3, bldRun3, 31, 5},   {4, bldRun4, 43, 10},   {5, bldRunBox4, 40, 0, true}, {6, bldRunBox16, 160, 0, true},
      {7, bldRunBox4F, 40, 0, true}, {8, bldRunBox16F, 160, 0, true}, {9, bldRunAHNV, 10, 0}, {-2, bldRunAHNV, 10, 0},
  };
  for (const StageCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "filter type " << c.filterType);
    Display d{};
    d.window.width = 6;
    d.window.height = 10;
    DispParams params{};
    params.filtertype = c.filterType;
    OutputDesc* od = newOutputDesc();
    takeRef(od);
    initOutputDesc(od, &params, RenderOptions{}, &d);
    Frame* frame = newFrame(od, RenderOptions{}, FrameScene{});
    EXPECT_EQ(od->runMth, c.run);
    EXPECT_EQ(od->height, c.internal);
    // yMax follows the image, not the internal raster: a window of 10 rows gives 9, whether the
    // type has 10 internal rows or 160.
    EXPECT_EQ(od->yMax, 9);
    for (int i = 0; i < kNumRowBufs; ++i) EXPECT_EQ(od->rowBufs[i] != nullptr, i < c.rowBufs) << i;
    for (int i = 0; i < kNumWideBufs; ++i) EXPECT_EQ(od->wideBufs[i] != nullptr, c.wideBufs) << i;
    cleanOutputDesc(frame);
    for (int i = 0; i < kNumWideBufs; ++i) EXPECT_EQ(od->wideBufs[i], nullptr) << i;
    freeFrame(frame);
    releaseRef(od);
  }
}

// The renderer's display sink on the virtual screen.
class ScreenSink : public DisplayTest {};

TEST_F(ScreenSink, FrameIsDrawnWithRowZeroAtTheBottom) {
  Display* d = openColourDisplay(1);
  ASSERT_NE(d, nullptr) << messages();
  takeRef(d);
  d->window.width = 8;
  d->window.height = 4;
  d->view = d->window;
  d->visible = 1;
  DispParams params{};
  params.filtertype = 1;
  params.screenflag = 1;
  OutputDesc* od = newOutputDesc();
  takeRef(od);
  initOutputDesc(od, &params, RenderOptions{}, d);
  Frame* frame = newFrame(od, RenderOptions{}, FrameScene{});
  // One reference is the test's own and one the descriptor's; the second is gone once frame and
  // descriptor are freed.
  EXPECT_EQ(d->refCount, 2);
  EXPECT_EQ(d->filterType, 0) << "the renderer draws with colour filter type 0";
  const PixelShade top[2] = {pieceOf(kWhite, 4.0), pieceOf({0, 0, 0, 255}, 4.0)};
  // Row 3 is the only one rendered, so white there and black at row 0 show which way up the frame
  // is drawn.
  bldScn(frame, 3, 2, 0, top);
  cleanOutputDesc(frame);  // rows 2..0 become transparent black
  freeFrame(frame);
  releaseRef(od);
  EXPECT_EQ(d->refCount, 1);
  uint8_t px[4];
  ASSERT_EQ(d->mths.getPix(d, 1, 3, px), 0);
  EXPECT_GT(px[0], 200);
  EXPECT_GT(px[1], 200);
  EXPECT_GT(px[2], 200);
  ASSERT_EQ(d->mths.getPix(d, 6, 3, px), 0);
  EXPECT_EQ(px[0] | px[1] | px[2], 0);
  ASSERT_EQ(d->mths.getPix(d, 1, 0, px), 0);
  EXPECT_EQ(px[0] | px[1] | px[2], 0);
  releaseRef(d);
}

}  // namespace
