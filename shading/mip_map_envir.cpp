#include <cstdlib>

#include "scene/trunc_float.h"
#include "shading/shader.h"
#include "shading/stuff_span.h"
#include "shading/tables.h"

namespace {
struct FacePoint {
  int32_t faceOffset;  // in texels from the left edge, in units of faceSize
  int32_t major;       // |major component|
  int32_t a, b;
};

// Ties go to y over x and z, and to z over x.
FacePoint pickFace(const int32_t v[3]) {
  const int32_t ax = std::abs(v[0]), ay = std::abs(v[1]), az = std::abs(v[2]);
  if (ax > az && ax > ay) return v[0] > 0 ? FacePoint{3, ax, -v[2], v[1]} : FacePoint{1, ax, v[2], v[1]};
  if (az > ay) return v[2] > 0 ? FacePoint{2, az, v[0], v[1]} : FacePoint{4, az, -v[0], v[1]};
  return v[1] > 0 ? FacePoint{0, ay, v[0], -v[2]} : FacePoint{5, ay, v[0], v[2]};
}

// A face coordinate in 2.14 (-1.0 .. 1.0) to 0..0x10000 across the face.
int32_t acrossFace(int32_t c) {
  const int32_t u = (c + 0x4000) * 2;
  return u < 0 ? 0 : u > kOne1616 ? kOne1616 : u;
}
}  // namespace

Fix1616 filterMipMapEnvir(Table*, Fix1616, Fix1616) { return 0; }

void sampleMipMapEnvir(Shader* shader, EnvRotation rotation, const Fix1616* vector) {
  const auto* mm = static_cast<const RGBA8MipMap*>(shader->envTable);
  const int32_t faceSize = mm->faceSize;
  if (faceSize < 1) return;  // narrower than six texels: no faces to look in
  int32_t v[3] = {intPart(vector[0]), intPart(vector[1]), intPart(vector[2])};
  if (rotation != nullptr) {
    const float x = float(v[0]), y = float(v[1]), z = float(v[2]);
    for (int i = 0; i < 3; ++i) v[i] = truncFloat(rotation[i][0] * x + rotation[i][1] * y + rotation[i][2] * z);
  }
  const FacePoint f = pickFace(v);
  int32_t a = 0, b = 0;  // the zero vector looks at the middle of the -y face
  if (f.major != 0) {
    const float k = 16384.0f / float(f.major);
    a = truncFloat(float(f.a) * k);
    b = truncFloat(float(f.b) * k);
  }
  const int32_t U = (faceSize - 1) * acrossFace(a), V = (mm->imgHeight - 1) * acrossFace(b);
  const int32_t x = U >> 16, y = V >> 16, fx = (U >> 12) & 15, fy = (V >> 12) & 15;
  const int32_t column = f.faceOffset * faceSize + x;
  // A neighbour is read only with a weight: at the last column or row the
  // fraction is 0.
  int32_t row[2][3];
  for (int r = 0; r < (fy > 0 ? 2 : 1); ++r) {
    const uint8_t* p = mipPixel(0, column, y + r, mm);
    const uint8_t* q = fx > 0 ? mipPixel(0, column + 1, y + r, mm) : p;
    for (int c = 0; c < 3; ++c) row[r][c] = p[c] * (16 - fx) + q[c] * fx;
  }
  for (int c = 0; c < 3; ++c)
    shader->envColour[c] =
        static_cast<uint8_t>(fy > 0 ? (row[0][c] * (16 - fy) + row[1][c] * fy) >> 8 : row[0][c] >> 4);
}
