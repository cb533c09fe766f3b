/*
 * Adds ambient occlusion, sky or image light and a tone map to the light terms a pre-shader has
 * worked out for each vertex. The options fill a LightingArgs, loadSkyImage reads the image into
 * it, and bakeOcclusion leaves the corners' occlusion in the model's triangles. For a frame, the
 * FrameLighting constructor rewrites the light list, plans what each of three term slots will
 * carry and gathers the stored occlusion in a map keyed by vertex values; its hook then runs
 * shade, which rewrites the terms. The image must be loaded and the occlusion baked before the
 * constructor runs, on a scene built from the baked model.
 */
#include "render/vertex_light.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "importer/option_values.h"
#include "litbake/vert_values.h"
#include "runtime/error.h"
#include "shading/shader_desc.h"
#include "render/ambient_occlusion.h"
#include "render/render_exit.h"

namespace {
constexpr const char* kProgram = "tavelle-render";
constexpr float kTermScale = 256.0f;       // the pre-shader's light terms: 256 for full light
constexpr float kDefaultAmbient = 0.375f;  // the smooth shader's own ambient share
constexpr int kGouraud = 2;
constexpr int kTermSlots[3] = {2, 3, 5};  // where the smooth shader's three light terms lie
// Brightness at which the tone map starts to bend. It must stay below 1, since toneMapped divides
// by 1 - kKnee.
constexpr float kKnee = 0.6f;

// Lets --sky tell a colour that follows it from the next argument on the command line.
bool isNumber(const char* text) {
  float v;
  return parseFloat(text, &v);
}

bool takeColour(int argc, char** argv, int* i, const char* option, uint8_t out[3]) {
  float v[3];
  if (!takeFloats(kProgram, argc, argv, i, 3, v)) return false;
  for (int c = 0; c < 3; ++c) {
    // Written as a negated range test so that a NaN is refused too. Channels before a bad one have
    // already been stored in out.
    if (!(v[c] >= 0 && v[c] <= 255)) {
      Error("%s: %s: colour values run from 0 to 255\n", kProgram, option);
      return false;
    }
    out[c] = static_cast<uint8_t>(std::lround(v[c]));
  }
  return true;
}

// How much of a channel a light of colour byte c gives per unit term, as
// the smooth shader takes it: the run-time light halves the byte (255
// becomes 128, full strength) and gives byte / 128.
float fractionOf(uint8_t c) { return c == 255 ? 1.0f : static_cast<float>(c >> 1) / 128.0f; }

// The callers pass dir in eye space. The index is left at zero here, because the constructor
// numbers the lights once the list is complete.
LightSpec lightTowards(Vec3 dir, const uint8_t colour[3]) {
  LightSpec l{};
  l.lightKind = 0;
  l.dir[0] = dir.x, l.dir[1] = dir.y, l.dir[2] = dir.z;
  for (int c = 0; c < 3; ++c) l.colour[c] = colour[c];
  return l;
}

// A corner of a triangle with everything the scene carries of it.
struct Corner {
  Vec3 p, n;
  float uv[2];
  uint8_t colour[4];
};
Corner cornerOf(const ModelTri& t, int k) {
  Corner c{t.p[k], t.n[k], {t.uv[k][0], t.uv[k][1]}, {}};
  std::memcpy(c.colour, t.colour[k], 4);
  return c;
}
// The middle of an edge, the same whichever way round the edge is taken, so
// that the triangles on either side of it meet there exactly.
Corner middleOf(const Corner& a, const Corner& b) {
  Corner m;
  m.p = (a.p + b.p) * 0.5f;
  const Vec3 n = normalise(a.n + b.n);
  // Opposite normals cancel out and leave no direction, so a's own normal stands in.
  m.n = length(n) > 0 ? n : a.n;
  for (int i = 0; i < 2; ++i) m.uv[i] = (a.uv[i] + b.uv[i]) * 0.5f;
  // The added 1 rounds halves up whichever corner comes first: 100 and 101 give 101.
  for (int i = 0; i < 4; ++i) m.colour[i] = static_cast<uint8_t>((a.colour[i] + b.colour[i] + 1) / 2);
  return m;
}
// Starts from a copy of the source triangle, so that whatever the corners don't hold, such as
// material and flags, passes on to each piece. The order of a, b and c sets the winding.
void putTri(const ModelTri& from, const Corner& a, const Corner& b, const Corner& c, std::vector<ModelTri>* out) {
  ModelTri t = from;
  const Corner* cs[3] = {&a, &b, &c};
  for (int k = 0; k < 3; ++k) {
    t.p[k] = cs[k]->p, t.n[k] = cs[k]->n;
    t.uv[k][0] = cs[k]->uv[0], t.uv[k][1] = cs[k]->uv[1];
    std::memcpy(t.colour[k], cs[k]->colour, 4);
  }
  out->push_back(t);
}
bool tooLong(Vec3 a, Vec3 b, float longest) { return length(a - b) > longest; }
}  // namespace

void splitLongEdges(Model* model, size_t count, float longest, size_t most) {
  for (int level = 0; level < 4; ++level) {
    // Each split edge adds exactly one triangle, so made + splits is the size of the model after
    // this level, the triangles past count included.
    size_t made = model->tris.size(), splits = 0;
    for (size_t t = 0; t < count; ++t) {
      const ModelTri& tri = model->tris[t];
      for (int e = 0; e < 3; ++e) splits += tooLong(tri.p[e], tri.p[(e + 1) % 3], longest);
    }
    if (splits == 0) return;
    if (made + splits > most) {
      // Only the longest edges, as many as the room left allows: the
      // threshold is again a length, which both sides of an edge agree on.
      const size_t room = most > made ? most - made : 0;
      // Ends the work when fewer than about one in a hundred triangles could gain a split: with a
      // count of 5000, room must be at least 51. This also covers a model already at or over the
      // limit, where room is 0.
      if (room < count / 100 + 1) return;
      std::vector<float> lengths;
      lengths.reserve(splits);
      for (size_t t = 0; t < count; ++t)
        for (int e = 0; e < 3; ++e) {
          const float l = length(model->tris[t].p[e] - model->tris[t].p[(e + 1) % 3]);
          if (l > longest) lengths.push_back(l);
        }
      // Puts the (room + 1)th longest length at index room. Since tooLong is a strict test, at
      // most room edges exceed it, and equal edges are kept or split together. With room 2 and
      // lengths 9, 7, 7, 5 the threshold becomes 7 and only the 9 is split. The index is valid
      // because splits is larger than room here. The raised threshold also holds for the levels
      // that follow.
      std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(room), lengths.end(),
                       std::greater<float>());
      longest = lengths[room];
      splits = 0;
      for (size_t t = 0; t < count; ++t)
        for (int e = 0; e < 3; ++e) splits += tooLong(model->tris[t].p[e], model->tris[t].p[(e + 1) % 3], longest);
      // Happens when the longest edges all tie, as none is then longer than the threshold.
      if (splits == 0) return;
    }
    made += splits;
    // The pieces go into a new vector, as tri refers into the old one while its pieces are being
    // added.
    std::vector<ModelTri> out;
    out.reserve(made);
    for (size_t t = 0; t < count; ++t) {
      const ModelTri& tri = model->tris[t];
      bool split[3];
      int n = 0;
      for (int e = 0; e < 3; ++e) n += (split[e] = tooLong(tri.p[e], tri.p[(e + 1) % 3], longest));
      if (n == 0) {
        out.push_back(tri);
        continue;
      }
      // Turned (keeping the winding) so that edge 0-1 is split and, with
      // two splits, edge 2-0 is not.
      int r = 0;
      // Edge k runs from corner k to k + 1. If edges 0 and 2 are split, k = 0 is passed over
      // because edge 2 before it is split as well, and r becomes 2; the split edges are then 0-1
      // and 1-2 of the turned triangle.
      for (int k = 0; k < 3; ++k)
        if (split[k] && (n != 2 || !split[(k + 2) % 3])) {
          r = k;
          break;
        }
      const Corner p0 = cornerOf(tri, r), p1 = cornerOf(tri, (r + 1) % 3), p2 = cornerOf(tri, (r + 2) % 3);
      const Corner m01 = middleOf(p0, p1), m12 = middleOf(p1, p2), m20 = middleOf(p2, p0);
      if (n == 1) {
        putTri(tri, p0, m01, p2, &out);
        putTri(tri, m01, p1, p2, &out);
      } else if (n == 2) {
        // Cuts off the corner at p1 and halves the remaining quad along p0-m12. That diagonal lies
        // inside the triangle, so the neighbours need not know of it.
        putTri(tri, m01, p1, m12, &out);
        putTri(tri, p0, m01, m12, &out);
        putTri(tri, p0, m12, p2, &out);
      } else {
        putTri(tri, p0, m01, m20, &out);
        putTri(tri, m01, p1, m12, &out);
        putTri(tri, m20, m12, p2, &out);
        putTri(tri, m01, m12, m20, &out);
      }
    }
    // The triangles past count are moved over untouched, and count grows to take in the new
    // pieces, so the next level looks at those and still leaves the tail alone.
    const size_t rest = model->tris.size() - count;
    out.insert(out.end(), model->tris.begin() + static_cast<std::ptrdiff_t>(count), model->tris.end());
    model->tris = std::move(out);
    count = model->tris.size() - rest;
  }
}

namespace {
// Occlusion travels in a corner's first two colour bytes as 16 bits, which
// clipping interpolates linearly as it does the bytes.
constexpr float kStashScale = 65535.0f;
}  // namespace

// The defaults and ranges quoted here are plain text: LightingArgs and takeLightingOption hold the
// values in force, and a change there has to be repeated here.
const char kLightingHelp[] =
    "      --ao                ambient occlusion: the light of the surroundings\n"
    "                          (the ambient share and every light but the first)\n"
    "                          taken from each vertex by the share of its\n"
    "                          hemisphere the model hides\n"
    "      --ao-rays N         rays per vertex, 1 to 1024 (default 32; implies --ao)\n"
    "      --ao-strength S     how much a hidden vertex loses, 0 to 1 (default 1;\n"
    "                          implies --ao)\n"
    "      --sky [R G B [R G B]]\n"
    "                          a sky above and a ground below light the model in\n"
    "                          place of the ambient share and every light but the\n"
    "                          first (default sky 205 220 255, ground 110 100 90)\n"
    "      --sky-image FILE    an equirectangular image of the surroundings (HDR,\n"
    "                          PNG, JPEG, ...; top row up, middle column where the\n"
    "                          front camera looks) lights the model in place of\n"
    "                          the ambient share and every light but the first\n"
    "      --sky-exposure EV   the image's light times 2^EV (default 0)\n"
    "      --tone-map          bright light eases towards full colour instead of\n"
    "                          clipping at it\n";

int takeLightingOption(int argc, char** argv, int* i, LightingArgs* a) {
  const char* arg = argv[*i];
  if (std::strcmp(arg, "--ao") == 0) return (a->ao = true) ? 1 : 0;
  if (std::strcmp(arg, "--tone-map") == 0) return (a->toneMap = true) ? 1 : 0;
  if (std::strcmp(arg, "--ao-rays") == 0) {
    float v;
    if (!takeFloats(kProgram, argc, argv, i, 1, &v)) return 0;
    // The comparison with floor refuses fractions, and a NaN fails the range test.
    if (!(v >= 1 && v <= 1024 && v == std::floor(v))) {
      Error("%s: --ao-rays takes a whole number from 1 to 1024\n", kProgram);
      return 0;
    }
    a->aoRays = static_cast<int>(v);
    a->ao = true;
    return 1;
  }
  if (std::strcmp(arg, "--ao-strength") == 0) {
    if (!takeFloats(kProgram, argc, argv, i, 1, &a->aoStrength)) return 0;
    if (!(a->aoStrength >= 0 && a->aoStrength <= 1)) {
      Error("%s: --ao-strength runs from 0 to 1\n", kProgram);
      return 0;
    }
    a->ao = true;
    return 1;
  }
  if (std::strcmp(arg, "--sky-image") == 0) {
    if (*i + 1 >= argc) {
      Error("%s: --sky-image needs a file name\n", kProgram);
      return 0;
    }
    // Only the pointer is kept, so the argv strings must live as long as these arguments are used.
    a->skyImage = argv[++*i];
    return 1;
  }
  if (std::strcmp(arg, "--sky-exposure") == 0) {
    if (!takeFloats(kProgram, argc, argv, i, 1, &a->skyExposure)) return 0;
    if (!(a->skyExposure >= -20 && a->skyExposure <= 20)) {
      Error("%s: --sky-exposure runs from -20 to 20\n", kProgram);
      return 0;
    }
    return 1;
  }
  if (std::strcmp(arg, "--sky") == 0) {
    a->sky = true;
    for (uint8_t* colour : {a->skyColour, a->groundColour}) {
      // A colour is read only if a number comes next and three arguments remain. Otherwise the
      // loop stops and the default stays, so --sky with one colour sets the sky and keeps the
      // default ground.
      if (!(*i + 3 < argc && isNumber(argv[*i + 1]))) break;
      if (!takeColour(argc, argv, i, arg, colour)) return 0;
    }
    return 1;
  }
  return -1;
}

int loadSkyImage(const char* program, LightingArgs* a) {
  if (a->skyImage == nullptr && a->skyExposure != 0)
    Error("%s: WARNING --sky-exposure is for --sky-image, which is not given\n", program);
  // An image already loaded is kept, so a repeated call does no further work.
  if (a->skyImage == nullptr || a->environment) return 0;
  if (a->sky) {
    Error("%s: --sky and --sky-image exclude each other\n", program);
    return kBadUsageExit;
  }
  auto env = std::make_shared<EnvironmentLight>();
  // The environment is set only after a successful load; on failure it stays empty.
  if (loadEnvironmentLight(program, a->skyImage, a->skyExposure, env.get()) != 0) return kBadSkyImageExit;
  a->environment = std::move(env);
  return 0;
}

// The lower bound keeps the reach above zero for a box shrunk to a point.
float occlusionReach(Vec3 boxMin, Vec3 boxMax) { return 0.5f * std::max(length(boxMax - boxMin), 1e-6f); }

int bakeOcclusion(const char* program, const LightingArgs& args, float reach, int threads, bool bothSides,
                  size_t keepLast, Model* model) {
  if (!args.ao) return 0;
  // Occlusion varies within a large face (a recess, a door in its frame):
  // long edges are halved, to a 32nd of the model's size, while the
  // triangles grow to at most four times as many.
  const size_t own = model->tris.size() > keepLast ? model->tris.size() - keepLast : 0;
  // The budget is one and a half times the present triangles or 65536, whichever is larger: 1000
  // triangles may grow to 65536, and 100000 to 150000. Splitting has to come before the rays,
  // because occ and back hold three values per triangle in the final order.
  splitLongEdges(model, own, reach / 16, std::max<size_t>(model->tris.size() * 3 / 2, 65536));
  std::vector<float> occ, back;
  if (cornerOcclusion(*model, args.aoRays, reach, threads, &occ) != 0 ||
      (bothSides && cornerOcclusion(*model, args.aoRays, reach, threads, &back, true) != 0)) {
    Error("%s: cannot set up the ray tracer for --ao\n", program);
    return 1;
  }
  for (size_t t = 0; t < model->tris.size(); ++t) {
    ModelTri& tri = model->tris[t];
    for (int k = 0; k < 3; ++k) {
      const size_t c = 3 * t + static_cast<size_t>(k);
      const float o = std::clamp(occ[c], 0.0f, 1.0f);
      if (tri.flags & kTriHasColour) {
        // Lit from either side, a colour takes the side less hidden.
        const float keep = 1 - args.aoStrength * (bothSides ? std::min(o, std::clamp(back[c], 0.0f, 1.0f)) : o);
        // The strength is applied here for good: at strength 0.5 an occlusion of 0.8 keeps 0.6 of
        // the colour, so 200 becomes 120. A second bake of the same model would darken it again.
        for (int ch = 0; ch < 3; ++ch)
          tri.colour[k][ch] = static_cast<uint8_t>(std::lround(static_cast<float>(tri.colour[k][ch]) * keep));
        continue;
      }
      // Bytes 0 and 1 the front's occlusion, 2 and 3 the back's.
      const float sides[2] = {o, bothSides ? std::clamp(back[c], 0.0f, 1.0f) : o};
      for (int side = 0; side < 2; ++side) {
        // High byte first, as the constructor reads it back: 0.5 becomes 32768, stored as 128 and
        // 0. The strength is not applied yet; shade does that.
        const auto bits = static_cast<uint16_t>(std::lround(sides[side] * kStashScale));
        tri.colour[k][2 * side] = static_cast<uint8_t>(bits >> 8);
        tri.colour[k][2 * side + 1] = static_cast<uint8_t>(bits & 0xff);
      }
    }
  }
  return 0;
}

// The exponential starts at the knee with slope 1, so there is no visible bend: 0.6 stays 0.6, 1
// becomes about 0.853 and 2 about 0.988.
float toneMapped(float y) {
  if (!(y > kKnee)) return y;
  return kKnee + (1 - kKnee) * (1 - std::exp(-(y - kKnee) / (1 - kKnee)));
}

// Compares bits, not values, to agree with KeyHash: 0 and -0 are different keys here, as they hash
// differently.
bool FrameLighting::Key::operator==(const Key& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }

size_t FrameLighting::KeyHash::operator()(const Key& k) const {
  uint32_t bits[6];
  std::memcpy(bits, k.v, sizeof bits);
  uint64_t h = 1469598103934665603ull;
  for (uint32_t b : bits) h = (h ^ b) * 1099511628211ull;
  // Folds the high bits into the low ones, which a table may use alone to pick a bucket.
  return static_cast<size_t>(h ^ (h >> 29));
}

FrameLighting::FrameLighting(const LightingArgs& args, float ambient, const View& view, const Scene& scene,
                             bool twoSided, WriteOptions* write)
    : args_(args) {
  // The hook points back at this object, so it must stay in place and alive while the hook is in
  // use; a copy's hook would still call the original.
  hook_.arg = this;
  hook_.shade = [](void* arg, const VertList* in, VertList* out, const uint8_t* vertShader,
                   const AttrDesc* const* vertDesc,
                   const LightList*) { static_cast<const FrameLighting*>(arg)->shade(in, out, vertShader, vertDesc); };
  up_ = normalise(normalToEye(view, {0, 1, 0}));
  toWorld_[0] = view.right, toWorld_[1] = view.up, toWorld_[2] = view.forward;
  std::vector<LightSpec>& lights = write->lights;
  const float a = ambient >= 0 ? ambient : kDefaultAmbient;
  // The surroundings get the ambient share plus half of what is left for direct light: a share of
  // 0.375 gives 0.6875.
  envStrength_ = a + 0.5f * (1 - a);
  if (args.ambientPerVertex()) {
    // The shaders keep no ambient of their own: it comes with the terms.
    write->ambient = 0;
    static const uint8_t kWhite[3] = {255, 255, 255};
    if (args.environment) {
      // Two lights whose colours between them make the image's: the hook
      // sets their terms from the irradiance at each vertex's normal.
      lights.resize(1);
      lights.push_back(lightTowards(up_, args.environment->colours[0]));
      lights.push_back(lightTowards(up_ * -1.0f, args.environment->colours[1]));
      // The first light gives up the ambient share and is never occluded. The other two slots
      // ignore the pre-shader's terms, which shade replaces.
      slots_[0] = {Term::keep, 1 - a, 0, false, {}};
      slots_[1] = {Term::imageA, 0, 0, true, {}};
      slots_[2] = {Term::imageB, 0, 0, true, {}};
    } else if (args.sky) {
      lights.resize(1);
      lights.push_back(lightTowards(up_, args.skyColour));
      lights.push_back(lightTowards(up_ * -1.0f, args.groundColour));
      slots_[0] = {Term::keep, 1 - a, 0, false, {}};
      slots_[1] = {Term::skyUp, 0, 0, true, {}};
      slots_[2] = {Term::skyDown, 0, 0, true, {}};
    } else {
      // The ambient light takes the slot after the existing lights, or the third when there are
      // already three or more.
      const size_t at = std::min<size_t>(lights.size(), 2);
      for (size_t i = 0; i < at; ++i) slots_[i] = {Term::keep, 1 - a, 0, i > 0, {}};
      const bool grey = lights.size() > 2 && lights[2].colour[0] == lights[2].colour[1] &&
                        lights[2].colour[1] == lights[2].colour[2] && lights[2].colour[0] > 0;
      if (lights.size() <= 2) {
        lights.push_back(lightTowards(up_, kWhite));
      } else if (!grey) {
        // A coloured third light would tint the ambient light, so it turns white and its own term
        // is scaled to 0 below.
        std::memcpy(lights[2].colour, kWhite, 3);
      }
      // A grey third light keeps its own term and takes the ambient light too.
      const float f = fractionOf(lights[at].colour[0]);
      // Dividing by f cancels the light's colour, so the ambient light comes out the same. With a
      // = 0.375, white adds 96; a grey of 200 has f = 0.78125 and adds 122.88, which times f is 96
      // again.
      slots_[at] = {Term::keep, grey ? 1 - a : 0, kTermScale * a / f, true, {}};
    }
  } else {
    // Without an ambient share per vertex the terms pass through unchanged, and only the tone map
    // can alter them.
    for (Slot& s : slots_) s = {Term::keep, 1, 0, false, {}};
  }
  numSlots_ = static_cast<int>(std::min<size_t>(lights.size(), 3));
  // Filled in last, since the branches above may have added or recoloured lights.
  for (int i = 0; i < numSlots_; ++i)
    for (int c = 0; c < 3; ++c) slots_[i].fraction[c] = fractionOf(lights[size_t(i)].colour[c]);
  // Lights may have been dropped or added, so each is numbered again by its place in the list.
  for (size_t j = 0; j < lights.size(); ++j) lights[j].index = static_cast<int16_t>(j);
  if (!args.ao) return;
  // Each vertex of the frame's polygons with its occlusion, by the values
  // the pre-shader will see.
  occlusion_.reserve(scene.values.size() / kSceneVals);
  for (const ScenePoly& p : scene.polys) {
    // Here the colour bytes are real colours, already darkened by bakeOcclusion, and not stored
    // occlusion.
    if (p.flags & kTriHasColour) continue;
    for (int k = 0; k < p.count; ++k) {
      const float* row = &scene.values[static_cast<size_t>(p.first + k) * kSceneVals];
      Key key;
      std::memcpy(key.v, row, sizeof key.v);
      float o = (row[slot::colour] * 256 + row[slot::colour + 1]) / kStashScale;
      // A face lit from its back may be one turned round, which the back's
      // occlusion fits: the side less hidden is taken (a closed model's
      // inside is the more hidden).
      if (twoSided) o = std::min(o, (row[slot::colour + 2] * 256 + row[slot::colour + 3]) / kStashScale);
      // Where vertices share all six values, emplace keeps the first one's occlusion.
      occlusion_.emplace(key, std::clamp(o, 0.0f, 1.0f));
    }
  }
}

void FrameLighting::shade(const VertList* in, VertList* out, const uint8_t* vertShader,
                          const AttrDesc* const* vertDesc) const {
  // The code below reads slots 0 to 5 as floats and writes slots up to 5, so other lists are left
  // as they are.
  if (in->varType != VL_FLOAT || out->varType != VL_FLOAT || in->numVars < 6 || out->numVars < 6) return;
  for (int v = 0; v < in->numVerts; ++v) {
    if (vertShader[v] != kGouraud || vertDesc[v] == nullptr) continue;
    float occ = 1;
    if (args_.ao) {
      Key key;
      // The match is bit for bit: these six values must arrive exactly as the scene held them, or
      // the vertex is not found and stays unoccluded.
      for (int s = 0; s < 6; ++s) key.v[s] = getVar(in, v, s);
      const auto at = occlusion_.find(key);
      if (at != occlusion_.end()) occ = 1 - args_.aoStrength * at->second;
    }
    const Vec3 n = normalise({getVar(in, v, 2), getVar(in, v, 3), getVar(in, v, 5)});
    const float up = std::clamp(dot(n, up_), -1.0f, 1.0f);
    float imageA = 0, imageB = 0;
    if (args_.environment) {
      // Turns the eye-space normal into world space, where the image is looked up, by summing the
      // camera's axes weighted by its components.
      const Vec3 world = normalise(toWorld_[0] * n.x + toWorld_[1] * n.y + toWorld_[2] * n.z);
      float e[3];
      args_.environment->irradiance(world, e);
      for (float& x : e) x *= envStrength_;
      // Splits the light into one weight for each of the two image lights, whose colours the
      // constructor put in slots 1 and 2.
      args_.environment->split(e, &imageA, &imageB);
    }
    float t[3];
    for (int i = 0; i < 3; ++i) {
      const Slot& s = slots_[i];
      float x = getVar(out, v, kTermSlots[i]);
      switch (s.term) {
        case Term::keep:
          x *= s.scale;
          // A negative term, from a light behind the surface, is raised to 0 first so that it
          // can't eat into the ambient light.
          if (s.ambient > 0) x = std::max(x, 0.0f) + s.ambient;
          break;
        // Sky and ground weights add up to one at any tilt. At strength 0.6875 a normal straight
        // up gets 176 from the sky and 0 from the ground; a level one gets 88 from each.
        case Term::skyUp: x = kTermScale * envStrength_ * (1 + up) / 2; break;
        case Term::skyDown: x = kTermScale * envStrength_ * (1 - up) / 2; break;
        case Term::imageA: x = kTermScale * imageA; break;
        case Term::imageB: x = kTermScale * imageB; break;
      }
      if (s.occluded) x *= occ;
      // Slots without a light are cleared. Occlusion has been applied by now, so the tone map
      // works on the darkened light.
      t[i] = i < numSlots_ ? x : 0;
    }
    if (args_.toneMap) {
      // The brightest channel, as a share of the surface colour.
      const float ka = sdAmbient(vertDesc[v]), kd = sdDiffuse(vertDesc[v]);
      float most = 0;
      for (int c = 0; c < 3; ++c) {
        float sum = 0;
        for (int i = 0; i < numSlots_; ++i) sum += std::max(t[i], 0.0f) / kTermScale * slots_[i].fraction[c];
        most = std::max(most, sum);
      }
      const float y = ka + kd * most;
      if (most > 0 && kd > 0 && y > kKnee) {
        // Solves ka + kd * most * g = toneMapped(y) for g. With ka 0.375, kd 0.625 and most 1, y
        // is 1 and maps to 0.853, so g is about 0.765. One factor for all terms keeps the hue. The
        // ambient part ka is not scaled, so g stops at 0 when ka alone exceeds the mapped value.
        const float g = std::max(0.0f, (toneMapped(y) - ka) / (kd * most));
        for (float& x : t) x *= g;
      }
    }
    for (int i = 0; i < 3; ++i) setVar(out, v, kTermSlots[i], t[i]);
  }
}
