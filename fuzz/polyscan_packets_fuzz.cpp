// Packet files through the renderer: its action table, the polygon intake
// and the whole scan loop on a small raster, at the filter type the input's
// length picks (so that every type sees every kind of file).
#include "display/disp_params.h"
#include "display/display.h"
#include "fuzz/fuzz_support.h"
#include "image/image.h"
#include "polyscan/aascan.h"
#include "polyscan/poly_intake.h"
#include "polyscan/read_packets.h"
#include "polyscan/render_api.h"
#include "polyscan/render_setup.h"
#include "scene/packet_filter.h"

namespace {
Display* screenDisplay() {
  static Display* display = [] {
    initFuzzDir();
    useImageLibrary(ImageLibrary::renderer);
    Display* d = newDisplay();
    if (d == nullptr) __builtin_trap();
    takeRef(d);
    return d;
  }();
  return display;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Display* display = screenDisplay();
  const std::string in = writeInput("in.pac", data, size);
  Frame* frame = nullptr;
  Display* held = display;
  takeRef(held);  // freeRender lets go of one reference
  DispParams params{};
  defaultDispParams(display, &params);
  params.screenxres = 37;
  params.screenyres = 23;
  params.screenflag = 0;
  params.diskflag = 0;
  params.filtertype = static_cast<int16_t>(size % 6) - 1;
  auto run = [&] {
    frame = initRender(&params, RenderOptions{}, held);
    readPackets(in.c_str(), renderActions, nullptr, frame);
    int32_t progFreed = 0;
    aascan(frame, nullptr, &progFreed);
  };
  startRunBytes();
  const bool exited = runGuarded(run) >= 0;
  freeOpenPacketFilters();
  if (frame != nullptr) {
    auto teardown = [&] { freeRender(frame, &held); };
    runGuarded(teardown);
  } else if (held != nullptr) {
    releaseRef(held);
  }
  endRunBytes(exited);
  return 0;
}
