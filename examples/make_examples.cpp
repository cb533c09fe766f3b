// Writes the example scenes as packet files, with the project's own packet
// writers: make_examples outDir. Every scene is in device coordinates, so it
// renders at any window size; smaller depth is nearer.
#include <cstdio>
#include <string>
#include <vector>

#include "examples/scene_writer.h"

namespace {
using namespace scene_writer;

// Three flat surfaces: a red square behind a green one, and a blue slab that
// passes through the green square (its depth crosses it half way).
std::vector<ListPlan> flatDepth() {
  ListPlan l{{{kFlat, {230, 40, 40, 255}}, {kFlat, {40, 200, 60, 255}}, {kFlat, {50, 80, 230, 255}}}, {}, 6};
  l.polys.push_back(quad(-0.8f, -0.6f, 0.2f, 0.7f, 0.6f, 0));
  l.polys.push_back(quad(-0.3f, -0.8f, 0.7f, 0.4f, 0.4f, 1));
  l.polys.push_back({{{-0.9f, -0.1f, 0.2f}, {0.9f, -0.3f, 0.6f}, {0.9f, 0.1f, 0.6f}, {-0.9f, 0.3f, 0.2f}}, 2});
  return {l};
}

// Gouraud: the light terms of light 0 vary over each polygon (256 = lit
// head on), so the surfaces shade from dark to bright.
std::vector<ListPlan> gouraud() {
  ListPlan l{{{kGouraud, {255, 255, 255, 255}}, {kGouraud, {255, 160, 40, 255}}}, {}, 6};
  l.polys.push_back({{{-0.9f, -0.8f, 0.5f, {0}}, {0.1f, -0.8f, 0.5f, {256}}, {0.1f, 0.8f, 0.5f, {256}},
                      {-0.9f, 0.8f, 0.5f, {0}}},
                     0});
  l.polys.push_back({{{0.2f, -0.8f, 0.5f, {40}}, {0.9f, 0.0f, 0.5f, {256}}, {0.2f, 0.8f, 0.5f, {120}}}, 1});
  return {l};
}

// Colour interpolation: red, green and blue corners.
std::vector<ListPlan> cinterp() {
  ListPlan l{{{kCInterp, {255, 255, 255, 255}}}, {}, 7};
  l.polys.push_back({{{-0.8f, -0.8f, 0.5f, {255, 0, 0, 255}}, {0.8f, -0.8f, 0.5f, {0, 255, 0, 255}},
                      {0.0f, 0.8f, 0.5f, {0, 0, 255, 255}}},
                     0});
  return {l};
}

// Transparency: an opaque white card, a half-opaque red pane in front of it
// and a quarter-opaque blue pane in front of both.
std::vector<ListPlan> transparency() {
  ListPlan l{{{kFlat, {255, 255, 255, 255}}, {kFlat, {255, 40, 40, 128}}, {kFlat, {60, 60, 255, 64}}}, {}, 6};
  l.polys.push_back(quad(-0.7f, -0.7f, 0.3f, 0.5f, 0.8f, 0));
  l.polys.push_back(quad(-0.4f, -0.4f, 0.6f, 0.8f, 0.5f, 1));
  l.polys.push_back(quad(-0.9f, -0.9f, 0.0f, 0.1f, 0.3f, 2));
  return {l};
}

// Everything at once: the main demo picture.
std::vector<ListPlan> showcase() {
  ListPlan flat{{{kFlat, {40, 60, 110, 255}},
                 {kFlat, {230, 60, 50, 255}},
                 {kFlat, {250, 250, 240, 96}},
                 {kGouraud, {120, 220, 120, 255}}},
                {},
                6};
  flat.polys.push_back(quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.95f, 0));
  flat.polys.push_back({{{-0.85f, -0.75f, 0.3f}, {-0.15f, -0.85f, 0.7f}, {-0.35f, 0.55f, 0.5f}}, 1});
  flat.polys.push_back({{{-0.9f, 0.0f, 0.6f, {30}}, {0.9f, -0.2f, 0.4f, {250}}, {0.8f, 0.3f, 0.4f, {200}},
                         {-0.8f, 0.25f, 0.6f, {10}}},
                        3});
  ListPlan ci{{{kCInterp, {255, 255, 255, 255}}}, {}, 7};
  ci.polys.push_back({{{0.05f, -0.9f, 0.55f, {255, 200, 0, 255}}, {0.9f, -0.7f, 0.55f, {0, 180, 255, 255}},
                       {0.5f, 0.85f, 0.55f, {255, 0, 160, 255}}},
                      0});
  flat.polys.push_back(quad(-0.5f, -0.35f, 0.45f, 0.75f, 0.2f, 2));
  return {flat, ci};
}

// Golden scene: on an 8 x 4 window a red rectangle over x 2.5..5.5 and
// y 0.5..2.5 in pixels, so that its edges lie half way between pixel edges
// and between sample rows.
std::vector<ListPlan> tinyHalf() {
  ListPlan l{{{kFlat, {255, 0, 0, 255}}}, {}, 6};
  l.polys.push_back(quad(-0.375f, -0.75f, 0.375f, 0.25f, 0.5f, 0));
  return {l};
}

// Golden scene: an opaque white card over the whole window, and a
// half-opaque red pane over its right half.
std::vector<ListPlan> tinyGlass() {
  ListPlan l{{{kFlat, {255, 255, 255, 255}}, {kFlat, {255, 0, 0, 128}}}, {}, 6};
  l.polys.push_back(quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.8f, 0));
  l.polys.push_back(quad(0.0f, -1.0f, 1.0f, 1.0f, 0.4f, 1));
  return {l};
}

struct Scene {
  const char* name;
  std::vector<ListPlan> (*build)();
};
const Scene kScenes[] = {
    {"showcase.pac", showcase},   {"flat_depth.pac", flatDepth}, {"gouraud.pac", gouraud},
    {"cinterp.pac", cinterp},     {"transparency.pac", transparency},
    {"tiny_half.pac", tinyHalf},  {"tiny_glass.pac", tinyGlass},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: make_examples outDir\n");
    return 2;
  }
  for (const Scene& scene : kScenes) {
    if (!writeScene(std::string(argv[1]) + "/" + scene.name, scene.build())) return 1;
  }
  return 0;
}
