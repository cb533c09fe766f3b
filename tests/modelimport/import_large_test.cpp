// A mesh of a million triangles through tavelle-render as a user renders a
// scan: the whole process's peak memory per triangle stays within bounds.
// Four threads, as on most machines: each thread of the renderer holds
// more of the scene, the import's share is the same.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/runtime/test_support.h"

extern char** environ;

namespace {

// A unit UV sphere as binary PLY with shared vertices: 2 * slices *
// (stacks - 1) triangles.
std::string spherePly(int stacks, int slices, size_t* triangles) {
  std::vector<float> v;
  auto vertex = [&v](double x, double y, double z) {
    v.push_back(float(x)), v.push_back(float(y)), v.push_back(float(z));
  };
  const double pi = 3.14159265358979323846;
  vertex(0, 1, 0);
  for (int i = 1; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      const double phi = pi * i / stacks, theta = 2 * pi * j / slices;
      vertex(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
    }
  vertex(0, -1, 0);
  const int south = 1 + (stacks - 1) * slices;
  auto ring = [slices](int i, int j) { return 1 + (i - 1) * slices + j % slices; };
  std::vector<int> f;
  auto face = [&f](int a, int b, int c) { f.insert(f.end(), {a, b, c}); };
  for (int j = 0; j < slices; ++j) face(0, ring(1, j + 1), ring(1, j));
  for (int i = 1; i + 1 < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      face(ring(i, j), ring(i, j + 1), ring(i + 1, j + 1));
      face(ring(i, j), ring(i + 1, j + 1), ring(i + 1, j));
    }
  for (int j = 0; j < slices; ++j) face(ring(stacks - 1, j), ring(stacks - 1, j + 1), south);
  *triangles = f.size() / 3;
  std::string out = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(v.size() / 3) +
                    "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                    std::to_string(*triangles) + "\nproperty list uchar int vertex_indices\nend_header\n";
  const size_t at = out.size();
  out.resize(at + v.size() * 4 + *triangles * 13);
  char* p = out.data() + at;
  std::memcpy(p, v.data(), v.size() * 4);  // the test runs on little-endian machines only
  p += v.size() * 4;
  for (size_t t = 0; t < *triangles; ++t) {
    *p++ = 3;
    std::memcpy(p, &f[t * 3], 12);
    p += 12;
  }
  return out;
}

TEST(ImportLarge, AMillionTrianglePlyTakesAtMost500BytesATriangle) {
  TempDir dir;
  size_t triangles = 0;
  writeFile(dir.file("sphere.ply"), spherePly(708, 707, &triangles));
  ASSERT_GT(triangles, size_t{990000});
  const std::string out = dir.file("sphere.png");
  std::vector<std::string> args = {RENDER_PATH, dir.file("sphere.ply"), out, "-j", "4"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, dir.file("err.txt").c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, RENDER_PATH, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage use{};
  ASSERT_EQ(wait4(pid, &status, 0, &use), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir.file("err.txt"));
  // The peak of the process (and of any child it waited for), in bytes.
  const double peak = double(use.ru_maxrss) * 1024.0;
  std::printf("peak %.0f MB, %.0f bytes a triangle\n", peak / 1e6, peak / double(triangles));
  EXPECT_LE(peak / double(triangles), 500.0) << "peak " << peak / 1e6 << " MB for " << triangles << " triangles";
  EXPECT_GT(readFile(out).size(), size_t{1000});
}

}  // namespace
