#pragma once
// Scenes written as packet files and read back through the reference's
// reader, so that tests see the raster positions the renderer sees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/quality/ref_scene.h"
#include "examples/scene_writer.h"
#include "tests/runtime/test_support.h"

// Device coordinates of raster point (x, y) of a w x h picture.
inline scene_writer::V rasterPoint(double x, double y, int w, int h, float z = 1000.0f) {
  return scene_writer::V{static_cast<float>(2.0 * x / w - 1.0), static_cast<float>(2.0 * y / h - 1.0), z};
}

// Writes the plans and reads them as a reference scene; the caller frees it.
inline bool loadScene(const TempDir& dir, const std::vector<scene_writer::ListPlan>& plans, int w, int h,
                      RefScene* scene, const std::string& name = "scene.pac") {
  const std::string path = dir.file(name);
  if (!scene_writer::writeScene(path, plans)) return false;
  return readRefScene(path.c_str(), w, h, scene) == 0;
}
