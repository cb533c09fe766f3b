#pragma once

// 4 x 4 single-precision matrices, row by row.
using Matrix4 = float[4][4];

void setIdentity(Matrix4 m);
// out = a x b; out may be a or b.
void catMatrix(const Matrix4 a, const Matrix4 b, Matrix4 out);
