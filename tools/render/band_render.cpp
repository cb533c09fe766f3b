#include "tools/render/band_render.h"

#include <cstring>

#include "tools/stitch/band_image.h"

void renderBandRows(Stream* packets, const RenderOptions& frame, BandRows rows, std::vector<uint8_t>* rgba) {
  // For now the whole frame is rendered and the band's rows kept: correct
  // for every filter, since the rows next to a band edge see the internal
  // rows they share with the neighbouring band.
  RenderOptions whole = frame;
  whole.diskName = nullptr;
  SceneInput scene;
  scene.stream = packets;
  renderToRows(scene, whole, rgba);
  const size_t rowBytes = size_t(frame.width) * 4;
  std::memmove(rgba->data(), rgba->data() + size_t(rows.y0) * rowBytes, size_t(rows.y1 - rows.y0) * rowBytes);
  rgba->resize(size_t(rows.y1 - rows.y0) * rowBytes);
}

int writeNativeBand(const std::string& path, int32_t band, int32_t bands, int32_t width, int32_t height,
                    uint64_t render, const std::vector<uint8_t>& rgba) {
  constexpr const char* kProgram = "tavelle-render";
  const BandRows rows = bandRows(band, bands, height);
  NativeWriter writer;
  const uint64_t sum = hashBytes(kHashStart, rgba.data(), size_t(rows.y1 - rows.y0) * size_t(width) * 4);
  const std::string title = bandTitle(BandTitle{band, bands, width, height, render, sum});
  if (openNativeWriter(&writer, kProgram, path, width, rows.y1 - rows.y0, title.c_str(), rows.y0, nullptr) != 0)
    return 1;
  int rc = 0;
  for (int32_t y = 0; y < rows.y1 - rows.y0 && rc == 0; ++y)
    rc = writeNativeRow(&writer, kProgram, rgba.data() + size_t(y) * size_t(width) * 4);
  if (rc == 0) rc = finishNativeWriter(&writer, kProgram);
  freeNativeWriter(&writer);
  return rc;
}
