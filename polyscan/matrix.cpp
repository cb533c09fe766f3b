/*
 * Fills and multiplies 4 x 4 matrices with plain loops.
 */
#include "polyscan/matrix.h"

#include <cstring>

void setIdentity(Matrix4 m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

void catMatrix(const Matrix4 a, const Matrix4 b, Matrix4 out) {
  // The product is built here because out may share storage with an operand still being read.
  float t[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a[i][k] * b[k][j];
      t[i][j] = s;
    }
  std::memcpy(out, t, sizeof t);
}
