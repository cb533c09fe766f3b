// sphere_obj stacks slices out.obj: a unit UV sphere as a Wavefront OBJ,
// 2 * slices * (stacks - 1) triangles (a fan at each pole, quads split in
// two between). 1001 stacks of 1000 slices give 2,000,000 triangles.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "Usage: sphere_obj stacks slices out.obj\n");
    return 2;
  }
  const long stacks = std::strtol(argv[1], nullptr, 10), slices = std::strtol(argv[2], nullptr, 10);
  if (stacks < 2 || slices < 3 || stacks > 100000 || slices > 100000) {
    std::fprintf(stderr, "sphere_obj: need 2 or more stacks and 3 or more slices\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[3], "w");
  if (f == nullptr) {
    std::fprintf(stderr, "sphere_obj: cannot create %s\n", argv[3]);
    return 1;
  }
  const double pi = std::numbers::pi;
  // Vertex 1 the north pole, then stacks - 1 rings of slices, then the south pole.
  std::fprintf(f, "v 0 1 0\n");
  for (long i = 1; i < stacks; ++i) {
    const double phi = pi * static_cast<double>(i) / static_cast<double>(stacks);
    for (long j = 0; j < slices; ++j) {
      const double theta = 2.0 * pi * static_cast<double>(j) / static_cast<double>(slices);
      std::fprintf(f, "v %.7f %.7f %.7f\n", std::sin(phi) * std::cos(theta), std::cos(phi),
                   std::sin(phi) * std::sin(theta));
    }
  }
  const long south = 2 + (stacks - 1) * slices;
  std::fprintf(f, "v 0 -1 0\n");
  auto ring = [slices](long i, long j) { return 2 + (i - 1) * slices + (j % slices); };
  for (long j = 0; j < slices; ++j) std::fprintf(f, "f 1 %ld %ld\n", ring(1, j + 1), ring(1, j));
  for (long i = 1; i + 1 < stacks; ++i)
    for (long j = 0; j < slices; ++j) {
      std::fprintf(f, "f %ld %ld %ld\n", ring(i, j), ring(i, j + 1), ring(i + 1, j + 1));
      std::fprintf(f, "f %ld %ld %ld\n", ring(i, j), ring(i + 1, j + 1), ring(i + 1, j));
    }
  for (long j = 0; j < slices; ++j) std::fprintf(f, "f %ld %ld %ld\n", ring(stacks - 1, j), ring(stacks - 1, j + 1), south);
  const bool ok = std::ferror(f) == 0;
  return (std::fclose(f) == 0 && ok) ? 0 : 1;
}
