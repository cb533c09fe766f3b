#pragma once
// Light from an equirectangular (latitude-longitude) image of the
// surroundings, prefiltered once into the irradiance it gives a surface of
// each orientation: nine spherical-harmonic coefficients a channel, the
// image's projection taken exactly over each pixel as a constant patch.
//
// Orientation, in the model's world (y up, as --sky takes it): the top row
// is straight up, the bottom row straight down, the middle row the
// horizon. The middle column lies in -z, the way the default (front)
// camera looks, so it is the sky behind the model; a quarter further on to
// the right lies +x (the camera's right), the left and right edges lie in
// +z, behind the camera, and light the faces turned towards it.
#include <cstdint>
#include <vector>

#include "importer/vec3.h"

inline constexpr int kMaxSkyImageSide = 16384;
inline constexpr uint64_t kMaxSkyImagePixels = uint64_t{1} << 24;  // 8192 x 2048, 4096 x 4096

struct EnvironmentLight {
  // The irradiance over pi, so that an image of constant value v gives v
  // everywhere: coefficient k of channel c.
  float coeff[9][3] = {};
  // Two light colours (bytes), between them spanning the irradiance's
  // colours, and the share of each channel they give per unit (as the
  // smooth shader takes a light's byte).
  uint8_t colours[2][3] = {};
  float fraction[2][3] = {};

  // The irradiance over pi for a surface whose normal is dir (world,
  // unit length), each channel at least 0.
  void irradiance(Vec3 dir, float out[3]) const;
  // How much of each colour gives e (at least 0 each, least squares).
  void split(const float e[3], float* a, float* b) const;
  // Once the coefficients are in: the two colours and their least squares.
  void chooseColours();

 private:
  float solve_[2][3] = {};  // the least-squares rows; single: only the first colour
  bool single_ = true;
};

// The direction of image point (u, v), both 0..1 across and down.
Vec3 equirectDirection(float u, float v);

// From width x height pixels of linear RGB (row by row, top first).
void prefilterEnvironment(const float* rgb, int width, int height, EnvironmentLight* out);

// Reads the image (Radiance HDR as its values stand; PNG, JPEG and the
// other formats stb_image reads with 255 as 1, as --sky takes its
// colours), scales it by 2^exposure and prefilters it. 0, or 1 after a
// message naming the file.
int loadEnvironmentLight(const char* program, const char* path, float exposure, EnvironmentLight* out);
