#pragma once
// The reference picture: each pixel point-sampled at S x S samples with a
// depth per sample, surfaces composited per sample from back to front.
#include <cstdint>
#include <vector>

#include "bench/quality/picture.h"
#include "bench/quality/ref_scene.h"

struct RefRender {
  Picture picture;
  std::vector<uint8_t> edge;  // per pixel, top row first: 1 when its samples differ
};

inline constexpr int kDefaultSamples = 16;

// Pixel (i, r) of the raster (y up) is the square [i, i+1) x [r, r+1); its
// samples sit at (i + (a + 0.5) / S, r + (b + 0.5) / S). Raster row r is
// picture row height - 1 - r.
RefRender renderReference(const RefScene& scene, int samples = kDefaultSamples);

// One compositing step of the renderer: front colour and filter over back.
void combPixel(const uint8_t front[4], const uint8_t filter[4], const uint8_t back[4], uint8_t out[4]);
