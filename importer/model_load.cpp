#include "importer/model_load.h"
#include "importer/opened_files.h"

#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <strings.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/ProgressHandler.hpp>
#include <unistd.h>
#include <filesystem>
#include <system_error>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "importer/isolated_import.h"
#include "runtime/error.h"

namespace {

constexpr float kPi = 3.14159265358979f;

uint8_t toByte(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

bool finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TexWrap wrapOf(aiTextureMapMode mode) {
  switch (mode) {
    case aiTextureMapMode_Clamp:
    case aiTextureMapMode_Decal: return TexWrap::clamp;
    case aiTextureMapMode_Mirror: return TexWrap::mirror;
    default: return TexWrap::repeat;
  }
}

// The diffuse (or base colour) texture of m, entered once per path and
// wrap along u and v.
int textureOf(const aiScene* scene, const aiMaterial* m, Model* model) {
  aiString path;
  aiTextureMapMode modes[3] = {aiTextureMapMode_Wrap, aiTextureMapMode_Wrap, aiTextureMapMode_Wrap};
  if (m->GetTexture(aiTextureType_DIFFUSE, 0, &path, nullptr, nullptr, nullptr, nullptr, modes) != AI_SUCCESS &&
      m->GetTexture(aiTextureType_BASE_COLOR, 0, &path, nullptr, nullptr, nullptr, nullptr, modes) != AI_SUCCESS)
    return -1;
  const std::string name = path.C_Str();
  if (name.empty()) {
    ++model->unnamedTextures;
    return -1;
  }
  const TexWrap wrap[2] = {wrapOf(modes[0]), wrapOf(modes[1])};
  for (size_t i = 0; i < model->textures.size(); ++i)
    if (model->textures[i].path == name && model->textures[i].wrap[0] == wrap[0] &&
        model->textures[i].wrap[1] == wrap[1])
      return static_cast<int>(i);
  ModelTexture t{name, {}, 0, 0, {wrap[0], wrap[1]}};
  if (const aiTexture* e = scene->GetEmbeddedTexture(path.C_Str())) {
    if (e->pcData == nullptr) return -1;
    if (e->mHeight == 0) {
      // mWidth bytes of a compressed image.
      const auto* bytes = reinterpret_cast<const uint8_t*>(e->pcData);
      t.embedded.assign(bytes, bytes + e->mWidth);
    } else if (e->mWidth <= 16384 && e->mHeight <= 16384) {
      // Raw texels (palette skins are given so), b, g, r, a each.
      t.rawWidth = static_cast<int>(e->mWidth);
      t.rawHeight = static_cast<int>(e->mHeight);
      t.embedded.resize(size_t(e->mWidth) * e->mHeight * 4);
      for (size_t i = 0; i < size_t(e->mWidth) * e->mHeight; ++i) {
        const aiTexel& x = e->pcData[i];
        t.embedded[i * 4] = x.r, t.embedded[i * 4 + 1] = x.g, t.embedded[i * 4 + 2] = x.b, t.embedded[i * 4 + 3] = x.a;
      }
    }
  }
  model->textures.push_back(std::move(t));
  return static_cast<int>(model->textures.size() - 1);
}

ModelMaterial materialOf(const aiScene* scene, const aiMaterial* m, Model* model) {
  aiColor4D diffuse(0.8f, 0.8f, 0.8f, 1.0f);
  float opacity = 1.0f;
  ModelMaterial out{};
  if (m != nullptr) {
    if (aiGetMaterialColor(m, AI_MATKEY_COLOR_DIFFUSE, &diffuse) != AI_SUCCESS)
      aiGetMaterialColor(m, AI_MATKEY_BASE_COLOR, &diffuse);
    aiGetMaterialFloat(m, AI_MATKEY_OPACITY, &opacity);
    aiColor4D specular(0, 0, 0, 1);
    float strength = 1.0f, shininess = 0.0f;
    if (aiGetMaterialColor(m, AI_MATKEY_COLOR_SPECULAR, &specular) == AI_SUCCESS) {
      aiGetMaterialFloat(m, AI_MATKEY_SHININESS_STRENGTH, &strength);
      aiGetMaterialFloat(m, AI_MATKEY_SHININESS, &shininess);
      const float s = std::max({specular.r, specular.g, specular.b}) * strength;
      // A highlight needs both a strength and a sharpness; 1 is the flat
      // "no exponent" some exporters write.
      if (std::isfinite(s) && s > 0.02f && std::isfinite(shininess) && shininess > 1.0f) {
        out.specular = std::min(s, 1.0f);
        out.exponent = static_cast<int>(std::clamp(shininess, 4.0f, 128.0f));
      }
    }
    int twoSided = 0;
    if (aiGetMaterialInteger(m, AI_MATKEY_TWOSIDED, &twoSided) == AI_SUCCESS) out.twoSided = twoSided != 0;
    out.texture = textureOf(scene, m, model);
  }
  out.colour[0] = toByte(diffuse.r);
  out.colour[1] = toByte(diffuse.g);
  out.colour[2] = toByte(diffuse.b);
  out.colour[3] = toByte(opacity);
  return out;
}

// The rotation that takes the up axis (1..3 x, y, z, negative for the
// minus axes) to +y, as a right-handed turn.
Vec3 turnUp(Vec3 p, int up) {
  switch (up) {
    case 1: return {-p.y, p.x, p.z};   // +x up
    case -1: return {p.y, -p.x, p.z};
    case 3: return {p.x, p.z, -p.y};   // +z up
    case -3: return {p.x, -p.z, p.y};
    case -2: return {p.x, -p.y, -p.z};
    default: return p;
  }
}

// Whether the mesh's first colour set carries colours: some importers fill
// it with zeros where the file has none (AMF), or give values outside 0..1
// for colours they misread (Blender 2.50).
enum class ColourSet { none, usable, outOfRange };
ColourSet colourSetOf(const VertexArrays& mesh) {
  if (mesh.colours == nullptr) return ColourSet::none;
  bool anything = false;
  for (size_t i = 0; i < mesh.numVertices; ++i) {
    const float* c = mesh.colours + i * 4;
    for (int k = 0; k < 4; ++k)
      if (!(c[k] >= -0.002f && c[k] <= 1.002f)) return ColourSet::outOfRange;
    anything |= c[0] > 0 || c[1] > 0 || c[2] > 0 || c[3] > 0;
  }
  return anything ? ColourSet::usable : ColourSet::none;
}

bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The triangles of one mesh, corner by corner; faces gives the three vertex
// numbers of face f, or false for a point or a line.
template <typename Faces>
void addTriangles(const VertexArrays& mesh, size_t faceCount, Faces faces, int up, Model* model, int* misread) {
  const bool hasUV = mesh.uv != nullptr;
  const ColourSet colours = colourSetOf(mesh);
  const bool hasColour = colours == ColourSet::usable;
  *misread += colours == ColourSet::outOfRange;
  for (size_t f = 0; f < faceCount; ++f) {
    unsigned index[3];
    if (!faces(f, index)) continue;  // points and lines that survived sorting
    ModelTri tri{};
    tri.material = mesh.material;
    tri.flags = static_cast<uint8_t>((hasUV ? kTriHasUV : 0) | (hasColour ? kTriHasColour : 0));
    bool usable = true;
    for (int k = 0; k < 3; ++k) {
      const size_t i = index[k];
      if (i >= mesh.numVertices || !finite3(mesh.vertices + i * mesh.vertexStride)) {
        usable = false;
        break;
      }
      const float* p = mesh.vertices + i * mesh.vertexStride;
      tri.p[k] = turnUp({p[0], p[1], p[2]}, up);
      if (mesh.normals != nullptr && finite3(mesh.normals + i * mesh.normalStride)) {
        const float* n = mesh.normals + i * mesh.normalStride;
        tri.n[k] = turnUp(normalise({n[0], n[1], n[2]}), up);
      }
      if (length(tri.n[k]) < 0.5f) tri.flags |= kTriMakeNormals;  // none, or zero in the file
      if (hasUV) {
        const float* t = mesh.uv + i * mesh.uvStride;
        tri.uv[k][0] = std::isfinite(t[0]) ? t[0] : 0.0f;
        tri.uv[k][1] = std::isfinite(t[1]) ? t[1] : 0.0f;
      }
      if (hasColour) {
        const float* c = mesh.colours + i * 4;
        for (int j = 0; j < 4; ++j) tri.colour[k][j] = toByte(c[j]);
      }
    }
    if (usable) model->tris.push_back(tri);
  }
}

static_assert(sizeof(aiVector3D) == 3 * sizeof(float) && sizeof(aiColor4D) == 4 * sizeof(float));

void addMesh(const aiMesh* mesh, int up, Model* model, int* misread) {
  VertexArrays a;
  a.vertices = reinterpret_cast<const float*>(mesh->mVertices);
  a.numVertices = mesh->mNumVertices;
  a.normals = reinterpret_cast<const float*>(mesh->mNormals);
  a.uv = mesh->HasTextureCoords(0) ? reinterpret_cast<const float*>(mesh->mTextureCoords[0]) : nullptr;
  a.uvStride = 3;
  a.colours = mesh->HasVertexColors(0) ? reinterpret_cast<const float*>(mesh->mColors[0]) : nullptr;
  a.material = static_cast<int>(mesh->mMaterialIndex);
  addTriangles(a, mesh->mNumFaces, [mesh](size_t f, unsigned* index) {
    const aiFace& face = mesh->mFaces[f];
    if (face.mNumIndices != 3) return false;
    for (int k = 0; k < 3; ++k) index[k] = face.mIndices[k];
    return true;
  }, up, model, misread);
}

// A point of the model, exact, with -0 taken as 0.
struct PointKey {
  uint32_t x, y, z;
  bool operator==(const PointKey&) const = default;
};
struct PointKeyHash {
  size_t operator()(const PointKey& k) const {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : {k.x, k.y, k.z}) h = (h ^ v) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};
uint32_t keyBits(float v) {
  if (v == 0.0f) return 0;
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}
PointKey pointKey(const Vec3& p) { return {keyBits(p.x), keyBits(p.y), keyBits(p.z)}; }
constexpr uint32_t kNoPoint = 0xffffffffu;

// Points to their numbers in one flat table of open addressing, at most
// half full: it starts at the size a closed mesh's points need (six
// corners a point) and doubles as points come, so that it stays small
// enough to be quick to reach; no allocation per point.
class PointTable {
 public:
  explicit PointTable(size_t corners) { resize(roomFor(corners / 6)); }
  static size_t hashOf(const PointKey& k) { return PointKeyHash()(k); }
  // Asks for the slot of a point entered soon.
  void prefetch(size_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }
  // The point's number, entering it as next when it is new.
  std::pair<uint32_t, bool> enter(const PointKey& k, size_t hash, uint32_t next) {
    if ((used_ + 1) * 2 > slots_.size()) resize(slots_.size() * 2);
    Slot& s = slots_[probe(k, hash)];
    if (s.number != kNoPoint) return {s.number, false};
    s = Slot{k, next};
    ++used_;
    return {next, true};
  }
  uint32_t find(const PointKey& k) const { return slots_[probe(k, hashOf(k))].number; }

 private:
  struct Slot {
    PointKey key;
    uint32_t number;
  };
  static size_t roomFor(size_t points) {
    size_t n = 1024;
    while (n < points * 2) n *= 2;
    return n;
  }
  // The slot holding k, or the empty one where it would go.
  size_t probe(const PointKey& k, size_t hash) const {
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.number == kNoPoint || s.key == k) return i;
    }
  }
  void resize(size_t n) {
    std::vector<Slot> old(n, Slot{{}, kNoPoint});
    old.swap(slots_);
    mask_ = n - 1;
    for (const Slot& s : old)
      if (s.number != kNoPoint) slots_[probe(s.key, hashOf(s.key))] = s;
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0, used_ = 0;
};

struct CreaseWork {
  Model* model;
  const std::vector<Vec3>& face;  // per triangle, its area's direction
  const std::vector<Vec3>& unit;  // the same normalised
  float cosLimit;
};

// Most sums of one triangle's face over another's a point gets exactly:
// points where more meet (the tip of a fan of thousands, a triangle
// repeated over and over) are summed by creasedCells.
constexpr uint64_t kExactWork = uint64_t{1} << 18;

// The sum at one corner: its own face and every face at the point within
// the crease angle, in the order of the triangles; and the normal from it.
Vec3 creasedSum(const CreaseWork& w, const uint32_t* corners, size_t n, size_t own) {
  const Vec3 mine = w.unit[own];
  Vec3 sum{};
  for (size_t i = 0; i < n; ++i) {
    const size_t o = corners[i] / 3;
    if (o == own || dot(w.unit[o], mine) >= w.cosLimit) sum = sum + w.face[o];
  }
  return sum;
}
Vec3 creasedNormal(const CreaseWork& w, Vec3 sum, size_t own) {
  return normalise(length(sum) > 0 ? sum : w.face[own]);
}

uint64_t unitBits(const Vec3& v) {
  uint32_t x, y, z;
  std::memcpy(&x, &v.x, 4);
  std::memcpy(&y, &v.y, 4);
  std::memcpy(&z, &v.z, 4);
  return (uint64_t{x} * 0x9e3779b97f4a7c15ull) ^ (uint64_t{y} * 0xc2b2ae3d27d4eb4full) ^ z;
}

// A point where very many triangles meet: the normals fall into cells of a
// cube around the point, 16 x 16 on each side (about 6 degrees across);
// each corner sums the cells whose mean normal is within the crease angle
// of its own cell's, and its own face.
void creasedCells(CreaseWork* w, const uint32_t* corners, size_t n) {
  constexpr int kSide = 16;
  auto cellOf = [](const Vec3& u) {
    const float a[3] = {std::fabs(u.x), std::fabs(u.y), std::fabs(u.z)};
    const int axis = a[0] >= a[1] && a[0] >= a[2] ? 0 : a[1] >= a[2] ? 1 : 2;
    const float c[3] = {u.x, u.y, u.z};
    const float major = c[axis];
    const float s = c[(axis + 1) % 3] / a[axis], t = c[(axis + 2) % 3] / a[axis];
    auto bin = [](float v) {
      const float at = (v + 1.0f) * 0.5f * kSide;
      return at >= 0.0f && at < float(kSide) ? static_cast<int>(at) : at >= float(kSide) ? kSide - 1 : 0;  // NaN: 0
    };
    return ((axis * 2 + (major < 0 ? 1 : 0)) * kSide + bin(s)) * kSide + bin(t);
  };
  std::unordered_map<int, size_t> slot;
  std::vector<Vec3> sum, direction;
  std::vector<size_t> cellOfCorner(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t t = corners[i] / 3;
    const auto [at, added] = slot.try_emplace(cellOf(w->unit[t]), sum.size());
    if (added) {
      sum.emplace_back();
      direction.emplace_back();
    }
    cellOfCorner[i] = at->second;
    sum[at->second] = sum[at->second] + w->face[t];
    direction[at->second] = direction[at->second] + w->unit[t];
  }
  const size_t cells = sum.size();
  for (Vec3& d : direction) d = normalise(d);
  std::vector<Vec3> within(cells);
  std::vector<bool> selfWithin(cells);
  for (size_t a = 0; a < cells; ++a) {
    for (size_t b = 0; b < cells; ++b)
      if (dot(direction[a], direction[b]) >= w->cosLimit) within[a] = within[a] + sum[b];
    selfWithin[a] = dot(direction[a], direction[a]) >= w->cosLimit;
  }
  for (size_t i = 0; i < n; ++i) {
    const size_t t = corners[i] / 3, cell = cellOfCorner[i];
    const Vec3 s = selfWithin[cell] ? within[cell] : within[cell] + w->face[t];
    w->model->tris[t].n[corners[i] % 3] = creasedNormal(*w, s, t);
  }
}

// The normals at the corners that meet at one point.
void creasedPoint(CreaseWork* w, const uint32_t* corners, size_t n) {
  // Corner i of the point from a sum.
  auto put = [&](size_t i, Vec3 sum) {
    const size_t t = corners[i] / 3;
    w->model->tris[t].n[corners[i] % 3] = creasedNormal(*w, sum, t);
  };
  if (uint64_t{n} * n <= 1024) {
    for (size_t i = 0; i < n; ++i) put(i, creasedSum(*w, corners, n, corners[i] / 3));
    return;
  }
  // A corner's sum depends on its own normal alone once that normal passes
  // its own crease test: one sum per distinct normal then, as long as that
  // stays within the work allowed.
  std::unordered_map<uint64_t, std::vector<size_t>> byNormal;  // normal bits -> corners
  size_t separate = 0;
  for (size_t i = 0; i < n; ++i) {
    const Vec3& u = w->unit[corners[i] / 3];
    if (dot(u, u) >= w->cosLimit) {
      byNormal[unitBits(u)].push_back(i);
    } else {
      ++separate;
    }
  }
  if ((byNormal.size() + separate) * uint64_t{n} > kExactWork) {
    creasedCells(w, corners, n);
    return;
  }
  std::vector<bool> done(n);
  for (const auto& [bits, members] : byNormal) {
    // Equal bits of the hash may still be different normals: check each.
    std::vector<size_t> left = members;
    while (!left.empty()) {
      const Vec3& u = w->unit[corners[left[0]] / 3];
      const Vec3 sum = creasedSum(*w, corners, n, corners[left[0]] / 3);
      std::vector<size_t> other;
      for (size_t i : left) {
        if (std::memcmp(&w->unit[corners[i] / 3], &u, sizeof u) == 0) {
          put(i, sum);
          done[i] = true;
        } else {
          other.push_back(i);
        }
      }
      left.swap(other);
    }
  }
  for (size_t i = 0; i < n; ++i)
    if (!done[i]) put(i, creasedSum(*w, corners, n, corners[i] / 3));
}

// Normals for the triangles that have none: at each corner the mean of the
// face normals (weighted by area) of the triangles around that point whose
// faces turn by less than the crease angle from this one, so that smooth
// surfaces stay smooth and edges sharper than the angle stay sharp.
// Triangles without area add nothing to any mean. The work is linear in the
// triangles: a point where more triangles meet than kExactWork allows is
// summed over groups of nearly equal normals (creasedCells).
void makeCreasedNormals(Model* model, float creaseDegrees) {
  const size_t count = model->tris.size();
  const float cosLimit = std::cos(std::clamp(creaseDegrees, 0.0f, 180.0f) * kPi / 180.0f);
  std::vector<Vec3> face(count), unit(count);
  // The corners of the triangles with area, by point (-0 and 0 are one
  // point), in the order of the triangles.
  size_t made = 0;
  for (const ModelTri& tri : model->tris) made += (tri.flags & kTriMakeNormals) ? 3 : 0;
  PointTable pointOf(made);
  std::vector<uint32_t> cornerPoint(count * 3, kNoPoint);
  std::vector<uint32_t> firstCorner;  // per point, then the end
  firstCorner.reserve(made / 6 + 1);
  // The table's slots are reached at random: each is asked for some
  // triangles ahead of its use.
  constexpr size_t kAhead = 8;
  for (size_t t = 0; t < count; ++t) {
    if (t + kAhead < count && (model->tris[t + kAhead].flags & kTriMakeNormals))
      for (const Vec3& p : model->tris[t + kAhead].p) pointOf.prefetch(PointTable::hashOf(pointKey(p)));
    ModelTri& tri = model->tris[t];
    if (!(tri.flags & kTriMakeNormals)) continue;
    face[t] = cross(tri.p[1] - tri.p[0], tri.p[2] - tri.p[0]);
    if (!(length(face[t]) > 0)) {
      for (Vec3& n : tri.n) n = face[t];
      continue;
    }
    unit[t] = normalise(face[t]);
    for (int k = 0; k < 3; ++k) {
      const PointKey key = pointKey(tri.p[k]);
      const auto [at, added] = pointOf.enter(key, PointTable::hashOf(key), static_cast<uint32_t>(firstCorner.size()));
      if (added) firstCorner.push_back(0);
      cornerPoint[t * 3 + size_t(k)] = at;
      ++firstCorner[at];
    }
  }
  uint32_t total = 0;
  for (uint32_t& f : firstCorner) total += std::exchange(f, total);
  firstCorner.push_back(total);
  std::vector<uint32_t> corners(total);
  {
    std::vector<uint32_t> fill(firstCorner.begin(), firstCorner.end() - 1);
    for (size_t c = 0; c < cornerPoint.size(); ++c)
      if (cornerPoint[c] != kNoPoint) corners[fill[cornerPoint[c]]++] = static_cast<uint32_t>(c);
  }
  CreaseWork work{model, face, unit, cosLimit};
  for (size_t g = 0; g + 1 < firstCorner.size(); ++g)
    creasedPoint(&work, corners.data() + firstCorner[g], firstCorner[g + 1] - firstCorner[g]);
  // A triangle without area turns by less than a crease angle of 90 degrees
  // or more from every face: its corners then take the mean of all the
  // faces at their points.
  if (cosLimit > 0) return;
  std::vector<Vec3> whole(firstCorner.size() - 1);
  for (size_t g = 0; g + 1 < firstCorner.size(); ++g)
    for (uint32_t i = firstCorner[g]; i < firstCorner[g + 1]; ++i) whole[g] = whole[g] + face[corners[i] / 3];
  for (size_t t = 0; t < count; ++t) {
    ModelTri& tri = model->tris[t];
    if (!(tri.flags & kTriMakeNormals) || length(face[t]) > 0) continue;
    for (int k = 0; k < 3; ++k) {
      const uint32_t at = pointOf.find(pointKey(tri.p[k]));
      if (at != kNoPoint && length(whole[at]) > 0) tri.n[k] = normalise(whole[at]);
    }
  }
}

void findBox(Model* model) {
  Vec3 lo = model->tris[0].p[0], hi = lo;
  for (const ModelTri& t : model->tris)
    for (const Vec3& p : t.p) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  model->boxMin = lo;
  model->boxMax = hi;
}

bool endsWith(const char* path, const char* ext) {
  const size_t n = std::strlen(path), m = std::strlen(ext);
  return n >= m && strcasecmp(path + n - m, ext) == 0;
}

// The up axis of a format whose files do not say: 3 for those whose
// authoring tools work with z up, else 0.
int formatUpAxis(const char* path, Model* model) {
  static const char* const kZUp[] = {".3ds", ".blend", ".3mf", ".cob", ".amf"};
  for (const char* ext : kZUp)
    if (endsWith(path, ext)) {
      model->upAxis = "format";
      return 3;
    }
  model->upAxis = "default";
  return 0;
}

// The file's up axis as 1..3 / -1..-3, from the importer's metadata, else
// from the format's convention; 0 when neither says.
int fileUpAxis(const char* path, const aiScene* scene, Model* model) {
  if (scene->mMetaData != nullptr) {
    int32_t axis = 0, sign = 1;
    if (scene->mMetaData->Get("UpAxis", axis) && axis >= 0 && axis <= 2) {
      scene->mMetaData->Get("UpAxisSign", sign);
      model->upAxis = "file";
      return (axis + 1) * (sign < 0 ? -1 : 1);
    }
  }
  return formatUpAxis(path, model);
}

// The up axis of a model that does not say, from its triangles as the file
// gives them: the one side on which the model stands on a plane through the
// origin (its lowest point along the axis within 1 % of its extent from 0,
// the model lying wholly beyond it), else the usual axis of its format.
// 0 keeps y up.
int guessUpAxis(const char* path, const Model& model, std::string* reason) {
  // glTF is y up by definition.
  if (model.tris.empty() || endsWith(path, ".gltf") || endsWith(path, ".glb")) return 0;
  Vec3 lo = model.tris[0].p[0], hi = lo;
  for (const ModelTri& t : model.tris)
    for (const Vec3& p : t.p) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  const float los[3] = {lo.x, lo.y, lo.z}, his[3] = {hi.x, hi.y, hi.z};
  int standing = 0, found = 0;
  for (int a = 0; a < 3; ++a) {
    const float extent = his[a] - los[a];
    if (!(extent > 0)) continue;
    if (std::fabs(los[a]) <= 0.01f * extent) standing = a + 1, ++found;       // rests on a = 0 from above
    if (std::fabs(his[a]) <= 0.01f * extent) standing = -(a + 1), ++found;    // hangs from it: -a is up
  }
  static const char* const kNames[] = {"x", "y", "z"};
  if (found == 1) {
    if (standing == 2) return 0;
    *reason = std::string("it stands on the plane ") + kNames[std::abs(standing) - 1] + " = 0";
    return standing;
  }
  static const char* const kMostlyZUp[] = {".dxf", ".smd", ".stl"};
  for (const char* ext : kMostlyZUp)
    if (endsWith(path, ext)) {
      *reason = "the usual axis of the format";
      return 3;
    }
  return 0;
}

void turnModel(Model* model, int up) {
  for (ModelTri& t : model->tris)
    for (int k = 0; k < 3; ++k) {
      t.p[k] = turnUp(t.p[k], up);
      t.n[k] = turnUp(t.n[k], up);
    }
  for (ModelCamera& c : model->cameras) {
    c.eye = turnUp(c.eye, up);
    c.target = turnUp(c.target, up);
    c.up = turnUp(c.up, up);
  }
  for (ModelLight& l : model->lights) {
    l.pos = turnUp(l.pos, up);
    l.dir = turnUp(l.dir, up);
  }
}

// Files this large show how their import goes, on a terminal.
constexpr uintmax_t kProgressBytes = uintmax_t{32} << 20;

class ImportProgress : public Assimp::ProgressHandler {
 public:
  ImportProgress(const char* program, const char* path, bool show)
      : program_(program), path_(path), show_(show && isatty(STDERR_FILENO)) {}
  bool Update(float share) override {
    if (!show_) return true;
    const int percent = std::clamp(static_cast<int>(share * 100), 0, 100);
    if (percent != last_) {
      last_ = percent;
      std::fprintf(stderr, "\r%s: importing '%s': %d%%", program_, path_, percent);
      std::fflush(stderr);
      shown_ = true;
    }
    return true;
  }
  void end() {
    if (shown_) std::fprintf(stderr, "\r\033[K");
    shown_ = false;
  }

 private:
  const char* program_;
  const char* path_;
  bool show_;
  bool shown_ = false;
  int last_ = -1;
};

// The world transform of the node called name, or identity.
aiMatrix4x4 nodeTransform(const aiScene* scene, const aiString& name) {
  aiMatrix4x4 m;
  for (const aiNode* n = scene->mRootNode != nullptr ? scene->mRootNode->FindNode(name) : nullptr; n != nullptr;
       n = n->mParent)
    m = n->mTransformation * m;
  return m;
}

Vec3 toVec(const aiVector3D& v) { return {v.x, v.y, v.z}; }

void addCameras(const aiScene* scene, int up, Model* model) {
  for (unsigned i = 0; i < scene->mNumCameras; ++i) {
    const aiCamera* c = scene->mCameras[i];
    const aiMatrix4x4 m = nodeTransform(scene, c->mName);
    aiMatrix3x3 r(m);
    const aiVector3D eye = m * c->mPosition;
    const aiVector3D look = r * c->mLookAt, upv = r * c->mUp;
    if (!finite(eye) || !finite(look) || !finite(upv) || look.Length() <= 0) continue;
    ModelCamera cam{};
    cam.eye = turnUp(toVec(eye), up);
    aiVector3D ahead = look;
    cam.target = turnUp(toVec(eye + ahead.NormalizeSafe()), up);
    cam.up = turnUp(toVec(upv), up);
    // The importers give the whole horizontal angle (whatever the library's
    // header says); the camera's aspect turns it vertical.
    const float aspect = c->mAspect > 0 ? c->mAspect : 1.0f;
    const float whole = c->mHorizontalFOV;
    cam.fovY = whole > 0 && whole < kPi ? 2.0f * std::atan(std::tan(whole / 2) / aspect) * 180.0f / kPi : 0.0f;
    model->cameras.push_back(cam);
  }
}

void addLights(const aiScene* scene, int up, Model* model) {
  for (unsigned i = 0; i < scene->mNumLights; ++i) {
    const aiLight* l = scene->mLights[i];
    if (l->mType != aiLightSource_DIRECTIONAL && l->mType != aiLightSource_POINT) continue;
    const aiMatrix4x4 m = nodeTransform(scene, l->mName);
    ModelLight out{};
    out.point = l->mType == aiLightSource_POINT;
    out.pos = turnUp(toVec(m * l->mPosition), up);
    out.dir = turnUp(normalise(toVec(aiMatrix3x3(m) * -l->mDirection)), up);
    const float peak = std::max({l->mColorDiffuse.r, l->mColorDiffuse.g, l->mColorDiffuse.b, 1e-6f});
    // Colours beyond 1 are intensities: keep the hue at full strength.
    const float scale = peak > 1.0f ? 1.0f / peak : 1.0f;
    out.colour[0] = l->mColorDiffuse.r * scale;
    out.colour[1] = l->mColorDiffuse.g * scale;
    out.colour[2] = l->mColorDiffuse.b * scale;
    if (!finite(m * l->mPosition) || (!out.point && length(out.dir) <= 0)) continue;
    model->lights.push_back(out);
  }
}

// Triangles whose corners share one colour (a DXF entity's colour, a face
// colour) are drawn in a material of that colour, so that they are lit like
// any other; colours that vary across a triangle stay interpolated. DXF
// colours carry no opacity: the material's is kept.
void colourMaterials(Model* model, bool keepOpacity) {
  constexpr size_t kMaxMade = 4096;
  std::map<std::pair<int, uint32_t>, int> made;
  for (ModelTri& t : model->tris) {
    if (!(t.flags & kTriHasColour) || std::memcmp(t.colour[0], t.colour[1], 4) != 0 ||
        std::memcmp(t.colour[0], t.colour[2], 4) != 0)
      continue;
    const uint8_t* c = t.colour[0];
    const uint32_t key = uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3];
    auto at = made.find({t.material, key});
    if (at == made.end()) {
      if (made.size() == kMaxMade) continue;
      ModelMaterial m = model->materials[static_cast<size_t>(t.material)];
      std::memcpy(m.colour, c, keepOpacity ? 3 : 4);
      model->materials.push_back(m);
      at = made.emplace(std::make_pair(t.material, key), static_cast<int>(model->materials.size() - 1)).first;
    }
    t.material = at->second;
    t.flags = static_cast<uint8_t>(t.flags & ~kTriHasColour);
  }
}

bool hasArea(const ModelTri& t) { return length(cross(t.p[1] - t.p[0], t.p[2] - t.p[0])) > 0; }

// A text file that starts with a UTF-16 byte order mark.
bool isUtf16(const char* path) {
  unsigned char bom[2] = {0, 0};
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  const size_t n = std::fread(bom, 1, 2, f);
  std::fclose(f);
  return n == 2 && ((bom[0] == 0xff && bom[1] == 0xfe) || (bom[0] == 0xfe && bom[1] == 0xff));
}

// The steps after the meshes are read; name is the model file's path when
// file is set.
int finishModelOf(const char* name, bool file, const LoadOptions& options, Model* model);

// A model file's last steps: the up axis guessed where neither the option
// nor the file says, then what every model goes through.
int finishFileModel(const char* path, const LoadOptions& options, Model* model) {
  if (options.guessUp && options.upAxis == 0 && model->upAxis == "default") {
    const int guessed = guessUpAxis(path, *model, &model->upReason);
    if (guessed != 0) {
      turnModel(model, guessed);
      model->upAxis = "guessed";
      model->guessedUp = guessed;
    }
  }
  return finishModelOf(path, true, options, model);
}

}  // namespace

int loadModel(const char* path, Model* model) { return loadModel(path, LoadOptions{}, model); }

int loadModel(const char* path, const LoadOptions& options, Model* model) {
  return loadModelChecked(path, options, model);
}

int loadModelInProcess(const char* path, const LoadOptions& options, Model* model) {
  Assimp::Importer importer;
  if (options.filesOpened != nullptr) importer.SetIOHandler(newRecordingFileSystem(options.filesOpened));
  // Points and lines are kept apart from triangles (and counted, for a file of nothing else).
  const char* program = options.program;
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(status)) {
    Error("%s: '%s' is a directory, not a model file\n", program, path);
    return 1;
  }
  if (!std::filesystem::exists(status)) {
    Error("%s: cannot load '%s': no such file\n", program, path);
    return 1;
  }
  const uintmax_t bytes = std::filesystem::is_regular_file(status) ? std::filesystem::file_size(path, ec) : 1;
  if (!ec && bytes == 0) {
    Error("%s: cannot load '%s': the file is empty\n", program, path);
    return 1;
  }
  ImportProgress progress(program, path, options.progress && !ec && bytes >= kProgressBytes);
  importer.SetProgressHandler(&progress);
  // Missing normals are made here rather than by the library, whose vertices
  // shared between faces can carry one normal only: a box would lose its edges.
  // Texture coordinates of spherical, cylindrical and planar mappings are
  // made, and the materials' texture transforms applied to them.
  // Identical vertices are not joined: the triangles are taken apart into
  // corners here anyway, and made normals find their neighbours by point.
  const unsigned steps = aiProcess_Triangulate | aiProcess_PreTransformVertices | aiProcess_SortByPType | aiProcess_ValidateDataStructure |
                         aiProcess_GenUVCoords | aiProcess_TransformUVCoords;
  // Cameras and lights are placed by their nodes, which the flattening removes: read them first.
  const aiScene* scene = importer.ReadFile(path, steps & ~unsigned(aiProcess_PreTransformVertices));
  if (scene == nullptr) {
    progress.end();
    importer.SetProgressHandler(nullptr);
    Error("%s: cannot load '%s': %s\n", program, path, importer.GetErrorString());
    return 1;
  }
  model->tris.clear();
  model->materials.clear();
  model->textures.clear();
  model->cameras.clear();
  model->lights.clear();
  model->unnamedTextures = 0;
  const int up = options.upAxis != 0 ? options.upAxis : fileUpAxis(path, scene, model);
  if (options.upAxis != 0) model->upAxis = "option";
  addCameras(scene, up, model);
  addLights(scene, up, model);
  scene = importer.ApplyPostProcessing(aiProcess_PreTransformVertices);
  progress.end();
  importer.SetProgressHandler(nullptr);
  if (scene == nullptr) {
    Error("%s: cannot load '%s': %s\n", program, path, importer.GetErrorString());
    return 1;
  }
  for (unsigned i = 0; i < scene->mNumMaterials; ++i)
    model->materials.push_back(materialOf(scene, scene->mMaterials[i], model));
  if (model->materials.empty()) model->materials.push_back(materialOf(scene, nullptr, model));
  int misread = 0;
  size_t faces = 0;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) faces += scene->mMeshes[m]->mNumFaces;
  model->tris.reserve(faces);
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) addMesh(scene->mMeshes[m], up, model, &misread);
  if (misread > 0)
    Error("%s: WARNING the vertex colours of %d mesh(es) of '%s' lie outside 0..1 (misread?): their "
          "materials' colours are used\n",
          program, misread, path);
  if (model->tris.empty()) {
    unsigned points = 0, lines = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
      for (unsigned f = 0; f < scene->mMeshes[m]->mNumFaces; ++f) {
        points += scene->mMeshes[m]->mFaces[f].mNumIndices == 1;
        lines += scene->mMeshes[m]->mFaces[f].mNumIndices == 2;
      }
    if (points + lines > 0) {
      Error("%s: '%s' holds only points (%u) and lines (%u), which are not drawn: no triangles\n", program, path,
            points, lines);
      return 1;
    }
  }
  return finishFileModel(path, options, model);
}

int loadVertexArrays(const char* path, const LoadOptions& options, const VertexArrays& mesh, const uint32_t* corners,
                   size_t triangles, const ModelMaterial& material, Model* model) {
  *model = Model{};
  const int up = options.upAxis != 0 ? options.upAxis : formatUpAxis(path, model);
  if (options.upAxis != 0) model->upAxis = "option";
  if (options.filesOpened != nullptr) *options.filesOpened = {path};
  model->materials.push_back(material);
  model->tris.reserve(triangles);
  int misread = 0;
  VertexArrays arrays = mesh;
  arrays.material = 0;
  addTriangles(arrays, triangles, [corners](size_t t, unsigned* index) {
    for (int k = 0; k < 3; ++k) index[k] = corners != nullptr ? corners[t * 3 + size_t(k)] : unsigned(t * 3 + size_t(k));
    return true;
  }, up, model, &misread);
  if (misread > 0)
    Error("%s: WARNING the vertex colours of %d mesh(es) of '%s' lie outside 0..1 (misread?): their "
          "materials' colours are used\n",
          options.program, misread, path);
  return finishFileModel(path, options, model);
}

void addModelMesh(const aiMesh* mesh, Model* model) {
  int misread = 0;
  addMesh(mesh, 0, model, &misread);
}

int finishModel(const char* name, const LoadOptions& options, Model* model) {
  return finishModelOf(name, false, options, model);
}

namespace {
int finishModelOf(const char* name, bool file, const LoadOptions& options, Model* model) {
  const char* path = name;
  const char* program = options.program;
  for (ModelTri& t : model->tris)
    if (t.material < 0 || t.material >= static_cast<int>(model->materials.size())) t.material = 0;
  colourMaterials(model, file && endsWith(path, ".dxf"));
  if (model->tris.size() > UINT32_MAX / 3) {  // the corners are counted in 32 bits
    Error("%s: '%s' holds more than %u triangles\n", program, path, UINT32_MAX / 3);
    return 1;
  }
  makeCreasedNormals(model, options.creaseAngle);
  if (model->tris.empty()) {
    Error("%s: '%s' holds no triangles (its meshes are empty)\n", program, name);
    return 1;
  }
  if (std::none_of(model->tris.begin(), model->tris.end(), hasArea)) {
    Error("%s: every triangle of '%s' has zero area: nothing to draw%s\n", program, path,
          file && isUtf16(path) ? " (the file is UTF-16 text, which the import library misreads: save it as UTF-8 or ASCII)"
                        : "");
    return 1;
  }
  findBox(model);
  return 0;
}
}  // namespace
