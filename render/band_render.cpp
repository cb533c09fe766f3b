/*
 * Renders one band of a picture into memory, and writes a band's pixels as a native file. In both,
 * row 0 of rgba is the band's own top row, not the picture's.
 */
#include "render/band_render.h"

#include "tools/common/band_image.h"

void renderBandRows(Stream* packets, const RenderOptions& options, BandRows rows, std::vector<uint8_t>* rgba) {
  // Only the band's rows are drawn, with the internal rows they share with
  // their neighbours: the same bytes as those rows of the whole picture.
  RenderOptions part = options;
  part.diskName = nullptr;
  part.firstRow = rows.y0;
  part.rowCount = rows.y1 - rows.y0;
  SceneInput scene;
  scene.stream = packets;
  renderToRows(scene, part, rgba);
}

int writeNativeBand(const std::string& path, int32_t band, int32_t bands, int32_t width, int32_t height,
                    uint64_t render, const std::vector<uint8_t>& rgba) {
  constexpr const char* kProgram = "tavelle-render";
  const BandRows rows = bandRows(band, bands, height);
  NativeWriter writer;
  // The sum comes before the file is opened because the title, handed over at opening, carries it.
  // rgba must hold the whole band, 4 bytes a pixel.
  const uint64_t sum = hashBytes(kHashStart, rgba.data(), size_t(rows.y1 - rows.y0) * size_t(width) * 4);
  const std::string title = bandTitle(BandTitle{band, bands, width, height, render, sum});
  if (openNativeWriter(&writer, kProgram, path, width, rows.y1 - rows.y0, title.c_str(), rows.y0, nullptr) != 0)
    return 1;
  int rc = 0;
  for (int32_t y = 0; y < rows.y1 - rows.y0 && rc == 0; ++y)
    rc = writeNativeRow(&writer, kProgram, rgba.data() + size_t(y) * size_t(width) * 4);
  // A failed row stops the loop and skips the finish, but the opened writer is freed either way.
  if (rc == 0) rc = finishNativeWriter(&writer, kProgram);
  freeNativeWriter(&writer);
  return rc;
}
