/*
 * Tests what newDisplay does when it attaches to the test adapter: which mode it picks, how it
 * describes the screen, what it reports and undoes on failure, and how it sets up bank switching
 * and the video interrupt hook. A test first shapes the adapter and WINDOW_REND, then attaches,
 * since both are read while attaching. Ref drops the display at the end of its scope, which is
 * what the checks for leftover memory and hooks rely on. Tests that loop over cases reset the
 * adapter each time, so that one case's mode does not carry over into the next.
 */
#include <string>
#include <vector>

#include "display_fixture.h"
#include "runtime/error.h"
#include "runtime/memory.h"

namespace {

using AttachDisplay = DisplayTest;

// An empty message means that attaching must report nothing.
struct WindowRendCase {
  const char* value;  // null: not set
  int32_t mode;       // -1: attaching fails
  const char* message;
};

// A blank or a tab may separate the two numbers. A lone "800" fails as garbled because the height
// is missing, while "800 601" parses and fails only because no mode has that size.
TEST_F(AttachDisplay, WindowRendChoosesTheMode) {
  const WindowRendCase cases[] = {
      {nullptr, 0x101, ""},
      {"800 600", 0x103, ""},
      {"320 200", 0x13, ""},
      {"1280\t1024", 0x107, ""},
      {"1280 720", 0x120, ""},
      {"1920 1080", 0x123, ""},
      {"2560 1440", 0x125, ""},
      {"800", -1, "attachDisplay: WINDOW_REND value garbled\n"},
      {"wide", -1, "attachDisplay: WINDOW_REND value garbled\n"},
      {"800 601", -1, "attachDisplay: 800 x 601 resolution - not supported\n"},
  };
  for (const WindowRendCase& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "unset");
    resetAdapter();
    std::remove(screenPath().c_str());
    if (c.value != nullptr) setenv("WINDOW_REND", c.value, 1); else unsetenv("WINDOW_REND");
    // The log is emptied so that messages() returns this case's text alone.
    writeFile(messages_.dir().file("messages.log"), "");
    resetErrorChannel();
    Ref<Display> d(newDisplay());
    EXPECT_EQ(messages(), c.message);
    if (c.mode < 0) {
      EXPECT_FALSE(d);
      // There is no display to look at after an expected failure.
      continue;
    }
    ASSERT_TRUE(d);
    EXPECT_EQ(d->vesa.currentMode, c.mode);
    VideoRegs r;
    // 0x4F03 is the VESA call that returns the current mode in BX. It asks the adapter itself, so
    // a mode that was only noted in the display record would not pass.
    r.ax = 0x4F03;
    videoBios(&r);
    EXPECT_EQ(r.bx, c.mode);
  }
}

// Here the value comes from the settings file, not from a setenv call.
TEST_F(AttachDisplay, WindowRendFromTheSettingsFile) {
  writeFile(messages_.settingsFile(), "WINDOW_REND 1024 768\n");
  Ref<Display> d(newDisplay());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->screen.width, 1024);
  EXPECT_EQ(d->screen.height, 768);
}

TEST_F(AttachDisplay, NewDisplayDescribesTheScreen) {
  // Taken before the display exists and compared after the inner scope has released it, so a block
  // that is not freed shows up as a difference.
  uint32_t before = byteCnt();
  {
    Ref<Display> d(newDisplay());
    ASSERT_TRUE(d);
    const ScreenDesc want{640, 480, 0, 0, 639, 479, 4.0f, 3.0f};
    // The window starts out equal to the whole screen, so both are held to the same values; xmax
    // and ymax are the last column and row, 640 - 1 and 480 - 1.
    for (const ScreenDesc* s : {&d->screen, &d->window}) {
      EXPECT_EQ(s->width, want.width);
      EXPECT_EQ(s->height, want.height);
      EXPECT_EQ(s->xmax, want.xmax);
      EXPECT_EQ(s->ymax, want.ymax);
      EXPECT_EQ(s->xsize, want.xsize);
      EXPECT_EQ(s->ysize, want.ysize);
    }
    EXPECT_EQ(d->topRow, 479);
    EXPECT_STREQ(getDispName(d.get()), "VESA SVGA");
    EXPECT_EQ(d->cmapSize, 256);
    EXPECT_EQ(d->dispMode, DM_COLOR);
    EXPECT_EQ(d->filterType, -1);
    EXPECT_EQ(d->dither, 0);
    EXPECT_EQ(d->minify, MINIFY_QUICK);
    EXPECT_EQ(d->modeItem3, 0);
    EXPECT_EQ(d->modeItem4, 0);
    EXPECT_EQ(d->modeItem5, -1);
    EXPECT_EQ(d->modeItem6, -1);
    EXPECT_EQ(d->shrink, 0);
    EXPECT_EQ(d->mths.fillRow, ddFillRowN);
    EXPECT_EQ(d->mths.minifyRun, QminifyRun);
    // Attaching alone does not fill in these methods; no setMode call has been made at this point.
    EXPECT_TRUE(isUndefined(d->mths.putRow));
    EXPECT_TRUE(isUndefined(d->mths.dithRun));
    // The hook is in place while the display lives; the check after the scope expects the plain
    // handler back.
    EXPECT_EQ(getVideoVector(), int10VESA);
  }
  EXPECT_EQ(getVideoVector(), videoBios);  // the hook went with the display
  EXPECT_EQ(byteCnt(), before);
  EXPECT_STREQ(getDispName(nullptr), "VESA SVGA");
}

TEST_F(AttachDisplay, ReadsTheHardwarePalette) {
  VideoScreen* s = openVideoScreen(true);
  // The palette has three bytes per entry, so entry 200 starts at byte 600. It must be filled
  // before newDisplay, which copies it. The 6-bit levels come back times 4: 63 as 252, 1 as 4, 32
  // as 128.
  s->dac[3 * 200] = 63;
  s->dac[3 * 200 + 1] = 1;
  s->dac[3 * 200 + 2] = 32;
  Ref<Display> d(newDisplay());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->cmapR[200], 252);
  EXPECT_EQ(d->cmapG[200], 4);
  EXPECT_EQ(d->cmapB[200], 128);
}

struct FailureCase {
  const char* why;
  VideoAdapterConfig config;
  const char* windowRend;
  const char* message;
};

// Applies one change to a default configuration, so that a case differs from a working adapter
// only in the fault it names. The lambdas capture nothing and therefore convert to a plain
// function pointer.
VideoAdapterConfig adapter(void (*change)(VideoAdapterConfig&)) {
  VideoAdapterConfig c;
  change(c);
  return c;
}

// The cases fail at different stages of attaching. Whichever stage it is, the result must be null
// with exactly one message, the original video handler back in place and no memory kept.
TEST_F(AttachDisplay, FailuresAreReportedAndUndone) {
  const FailureCase cases[] = {
      {"granularity 3 KB", adapter([](VideoAdapterConfig& c) { c.granularityKB = 3; }), nullptr,
       "initDisplay: Unsupported window granularity (3)\n"},
      {"granularity 128 KB", adapter([](VideoAdapterConfig& c) { c.granularityKB = 128; c.windowKB = 128; }),
       nullptr, "initDisplay: Unsupported window granularity (128)\n"},
      {"window below granularity", adapter([](VideoAdapterConfig& c) { c.granularityKB = 64; c.windowKB = 32; }),
       nullptr, "initDisplay: Unsupported window size (32)\n"},
      {"signature", adapter([](VideoAdapterConfig& c) { c.signature[3] = 'B'; }), nullptr,
       "initDisplay: VESA signature block not found\n"},
      {"mode query", adapter([](VideoAdapterConfig& c) { c.failingFunction = 0x4F03; }), nullptr,
       "initDisplay: Error reading VESA mode\n"},
      {"mode info", adapter([](VideoAdapterConfig& c) { c.failingFunction = 0x4F01; }), nullptr,
       "initDisplay: Error getting info about VESA mode (0x0101)\n"},
      {"mode set", adapter([](VideoAdapterConfig& c) { c.failingFunction = 0x4F02; }), "800 600",
       "initDisplay: Error initializing VESA mode (0x0103)\n"},
      {"mode not listed", adapter([](VideoAdapterConfig& c) { c.missingMode = 0x103; }), "800 600",
       "initDisplay: VGA card does not support VESA mode (0x0103)\n"},
      {"mode disabled", adapter([](VideoAdapterConfig& c) { c.disabledMode = 0x101; }), nullptr,
       "initDisplay: VESA mode (0x0101) is disabled\n"},
      {"no VESA, SVGA mode", adapter([](VideoAdapterConfig& c) { c.vesaPresent = false; }), "640 480",
       "initDisplay: VESA BIOS Extension not present\n"},
      {"no VESA, current mode unknown", adapter([](VideoAdapterConfig& c) { c.vesaPresent = false; }),
       nullptr, "initDisplay: VDI does not support SVGA mode (0x0001)\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.why);
    resetAdapter();
    useAdapter(c.config);
    if (c.windowRend != nullptr) setenv("WINDOW_REND", c.windowRend, 1); else unsetenv("WINDOW_REND");
    writeFile(messages_.dir().file("messages.log"), "");
    resetErrorChannel();
    // Counted after the case's own setup, so that only what newDisplay allocates can change it.
    uint32_t before = byteCnt();
    // Each message in one piece, so that no other thread's can come between.
    std::vector<std::string> taken;
    const MessageCapture previous = captureThreadMessages(
        {[](void* arg, const char* text) { static_cast<std::vector<std::string>*>(arg)->push_back(text); }, &taken});
    EXPECT_EQ(newDisplay(), nullptr);
    // The previous capture is put back before the checks, so taken holds only what newDisplay
    // reported.
    captureThreadMessages(previous);
    EXPECT_EQ(taken, std::vector<std::string>{c.message});
    EXPECT_EQ(getVideoVector(), videoBios);
    EXPECT_EQ(byteCnt(), before);
    uint16_t seg = 0;  // the transfer buffer was given back
    ASSERT_EQ(dosAllocLow(0x9000, &seg), 0);
    dosFreeLow(seg);
  }
}

TEST_F(AttachDisplay, Mode13WorksWithoutVesa) {
  VideoAdapterConfig cfg;
  cfg.vesaPresent = false;
  useAdapter(cfg);
  setenv("WINDOW_REND", "320 200", 1);
  Ref<Display> d(newDisplay());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->screen.width, 320);
  // One byte per pixel: 320 columns take 320 bytes.
  EXPECT_EQ(d->vesa.bytesPerLine, 320u);
  EXPECT_FALSE(d->vesa.vesaPresent);
  d->mths.setMode(d.get(), DM_FILTER, 0x20);
  const uint8_t grey[4] = {90, 0, 0, 0};
  d->mths.putPix(d.get(), 319, 0, grey);  // bottom right
  // putPix counts rows from the bottom and rawAt from the top, so row 0 of 200 is raw row 199.
  EXPECT_EQ(rawAt(319, 199), 90);
  // The next program finds mode 13h and keeps it.
  resetAdapter();
  useAdapter(cfg);
  // Without a requested size, attaching goes by the mode the adapter is already in.
  unsetenv("WINDOW_REND");
  Ref<Display> again(newDisplay());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->screen.height, 200);
}

TEST_F(AttachDisplay, LowMemoryExhausted) {
  uint16_t seg = 0, largest = 0;
  // This request is meant to fail: it is too large, and the call then stores the size of the
  // largest free block.
  dosAllocLow(0xFFFF, &largest);
  // Takes all but 100 units of that block, too little for the display's transfer buffer.
  ASSERT_EQ(dosAllocLow(largest - 100, &seg), 0);
  EXPECT_EQ(newDisplay(), nullptr);
  EXPECT_EQ(messages(), "initDisplay: Error allocating low memory buffer\n");
  // Given back so that later tests find low memory free again.
  dosFreeLow(seg);
}

// The shift is log2 of the granularity in bytes and the mask is that size less 1: 4 KB is 4096
// bytes, so 12 and 0xFFF. Only 64 KB gets the pixAddr64k routine; the smaller sizes share
// pixAddrNk.
TEST_F(AttachDisplay, GranularitySetsShiftAndMask) {
  const struct { uint16_t kb; int16_t shift; uint32_t mask; } cases[] = {
      {1, 10, 0x3FF}, {2, 11, 0x7FF}, {4, 12, 0xFFF}, {8, 13, 0x1FFF},
      {16, 14, 0x3FFF}, {32, 15, 0x7FFF}, {64, 16, 0xFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kb);
    resetAdapter();
    VideoAdapterConfig cfg;
    cfg.granularityKB = c.kb;
    useAdapter(cfg);
    Ref<Display> d(newDisplay());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->vesa.winShift, c.shift);
    EXPECT_EQ(d->vesa.winMask, c.mask);
    EXPECT_EQ(d->vesa.pixAddr, c.kb == 64 ? pixAddr64k : pixAddrNk);
  }
}

TEST_F(AttachDisplay, BankArithmetic) {
  VideoAdapterConfig cfg;
  // With 4 KB banks and 640 bytes a row, the offset is 7 x 640 + 360 = 4840; 4840 >> 12 is bank 1
  // and 4840 & 0xFFF is 744.
  cfg.granularityKB = 4;
  useAdapter(cfg);
  Ref<Display> d(newDisplay());
  ASSERT_TRUE(d);
  // Column 360 of raw row 7: offset 4840, bank 1, 744 bytes into the window.
  EXPECT_EQ(pixAddrNk(&d->vesa, 360, 7, 0), 0xA0000u + 744);
  // Computing the address also switches the bank, so the adapter must now show bank 1.
  EXPECT_EQ(screenBank(openVideoScreen(true), 0), 1);
  uint32_t left = 0;
  EXPECT_EQ(rowAddrNk(&d->vesa, 360, 7, 0, &left), 0xA0000u + 744);
  // What remains of the 64 KB window behind the address: 65536 - 744. The window is larger than
  // the 4 KB step, so a row may run on past the end of its bank.
  EXPECT_EQ(left, 64792u);
}

// In the VESA attribute byte, bit 0 means the window exists, bit 1 that it can be read and bit 2
// that it can be written. So 3 and 5 make A the read window and B the write window. When both can
// do everything, A is taken for both, and A is also the choice when neither can do anything.
TEST_F(AttachDisplay, WindowChoiceFollowsTheAttributes) {
  const struct { uint8_t a, b; int16_t read, write; } cases[] = {
      {7, 0, 0, 0}, {3, 5, 0, 1}, {5, 3, 1, 0}, {0, 7, 1, 1}, {7, 7, 0, 0}, {1, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.a) << "/" << int(c.b));
    resetAdapter();
    VideoAdapterConfig cfg;
    cfg.winAAttributes = c.a;
    cfg.winBAttributes = c.b;
    cfg.winBSegment = 0xA000;
    useAdapter(cfg);
    Ref<Display> d(newDisplay());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->vesa.readWindow, c.read);
    EXPECT_EQ(d->vesa.writeWindow, c.write);
  }
}

TEST_F(AttachDisplay, HookTurnsLinearBuffersIntoSegments) {
  // Static, so that the lambda can use it without a capture and still convert to a plain handler
  // pointer.
  static VideoRegs last;
  // Installed before the hook, so that the hook passes its calls on to this recorder.
  setVideoVector([](VideoRegs* r) { last = *r; });
  initIntHandler();
  VideoRegs r;
  r.ax = 0x4F01;
  r.edi = 0x12345;
  videoInterrupt(&r);
  // The linear address is split into segment and offset: 0x12345 >> 4 is 0x1234, and the low four
  // bits leave 5, since 0x12340 + 5 is the address again.
  EXPECT_EQ(last.es, 0x1234);
  EXPECT_EQ(last.edi, 5u);
  r = {};
  // VESA calls have 0x4F in the high byte of AX; this one has 0x10, so its address must pass
  // through whole.
  r.ax = 0x1012;
  r.edi = 0x12345;
  videoInterrupt(&r);
  EXPECT_EQ(last.edi, 0x12345u);  // not a VESA call: untouched
  freeIntHandler();
  EXPECT_NE(getVideoVector(), int10VESA);
}

}  // namespace
