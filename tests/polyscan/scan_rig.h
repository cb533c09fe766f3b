#pragma once
// Builds small scenes for the scan conversion and records what the row
// builder emits.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/filter_kinds.h"
#include "polyscan/band.h"
#include "polyscan/bld_scn.h"
#include "polyscan/draw_spans.h"
#include "polyscan/frame.h"
#include "polyscan/output_desc.h"
#include "polyscan/pen.h"
#include "polyscan/poly_id.h"
#include "polyscan/poly_intake.h"
#include "polyscan/render_pools.h"
#include "polyscan/render_setup.h"
#include "polyscan/skeleton.h"
#include "shading/span.h"
#include "polyscan/view_port.h"
#include "polyscan/visibility.h"
#include "polyscan/y_sort_list.h"
#include "runtime/memory.h"
#include "scene/attr_list.h"
#include "scene/attr_types.h"
#include "scene/poly_list.h"
#include "shading/shader.h"
#include "shading/shader_desc.h"
#include "shading/shaders.h"

namespace rig {

inline constexpr Fix1616 fx(double v) { return static_cast<Fix1616>(v * 65536.0); }

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

struct Piece {
  Rgba colour;
  Fix1616 x0, x1;
};

// Every piece the run method received, by row, in arrival order.
struct Recording {
  std::vector<int32_t> rowOrder;  // rows as they started
  std::vector<std::vector<Piece>> rows;
};
inline Recording& recording() {
  static Recording r;
  return r;
}
inline void recordRun(Frame*, const PixelShade* piece, int32_t row, Fix1616 x0, Fix1616 x1) {
  Recording& r = recording();
  if (r.rowOrder.empty() || r.rowOrder.back() != row) r.rowOrder.push_back(row);
  if (row >= 0 && static_cast<size_t>(row) < r.rows.size())
    r.rows[row].push_back({{piece->colour[0], piece->colour[1], piece->colour[2], piece->colour[3]}, x0, x1});
}

// A 30-byte flat shader descriptor, owned by the list it goes into.
inline AttrDesc* flatDesc(Rgba c, uint8_t shaderFlags = 0, uint8_t id = 1) {
  auto* d = static_cast<uint8_t*>(getBytes(kShaderDescBytes));
  std::memset(d, 0, kShaderDescBytes);
  initDescHeader(d, ATTR_SHADER, ATTR_OWNED, kShaderDescBytes, -1);
  d[sd_at::shaderID] = id;
  d[sd_at::shaderFlags] = shaderFlags;
  d[sd_at::colour + 0] = c.r;
  d[sd_at::colour + 1] = c.g;
  d[sd_at::colour + 2] = c.b;
  d[sd_at::colour + 3] = c.a;
  return asDesc(d);
}

// A flat shader record, for spans built by hand (count 1, held by the rig).
inline Shader* flatShader(Rgba c) {
  uint8_t d[kShaderDescBytes] = {};
  initDescHeader(d, ATTR_SHADER, 0, kShaderDescBytes, -1);
  d[sd_at::shaderID] = 1;
  std::memcpy(d + sd_at::colour, &c, 4);
  Shader* s = newFlatShader(nullptr, asDesc(d));
  s->init = nullptr;
  takeRef(s);
  return s;
}

// A vertex in raster coordinates (x, y) with depth z, in units.
struct Vert {
  double x, y, z;
};
struct Poly {
  std::vector<Vert> verts;  // open: the rig closes the loop
  int16_t attrIndex = 0;
  int16_t polyID = 0;
  bool closed = true;  // false: the last entry does not repeat the first
  std::vector<std::vector<float>> extra = {};  // per vertex, values of slots 5 on (optional)
};

struct Rig {
  OutputDesc* od = nullptr;
  Frame* f = nullptr;
  Skeleton* s = nullptr;
  std::vector<Shader*> handShaders;

  Rig(int32_t w, int32_t h, int32_t renderFlags = 0, int16_t filterType = 1) {
    initAttrTypes();
    addAttrType(ATTR_SHADER, descToShader, nullptr, nullptr);
    od = newOutputDesc();
    takeRef(od);
    setOutputStages(od, w, h, filterKindOf(filterType), renderFlags);
    od->runMth = recordRun;
    f = newFrame(od, RenderOptions{}, FrameScene{});
    s = f->skeleton;
    s->checkIntr = nullptr;
    Recording& r = recording();
    r = Recording{};
    r.rows.resize(od->height);
  }
  ~Rig() {
    freeFrame(f);
    for (Shader* sh : handShaders) releaseRef(sh);
    releaseRef(od);
    freeAttrTypes();
  }
  Fix1616 width() const { return int32_t{od->width} * kOne1616; }

  // A list of flat shaders; the shaders are built now, without init.
  AttrList* shaders(const std::vector<Rgba>& colours, const std::vector<uint8_t>& flags = {}) {
    AttrList* list = newAttrList(static_cast<int16_t>(colours.size()), 0, 0);
    for (size_t i = 0; i < colours.size(); ++i) {
      list->entries[i].desc = flatDesc(colours[i], i < flags.size() ? flags[i] : 0);
      auto* sh = static_cast<Shader*>(getAttrByIndex(list, nullptr, static_cast<int>(i)));
      sh->init = nullptr;
    }
    return list;
  }

  // Files the polygons as one SimplePolys list over a float vertex list in
  // device coordinates (exact for raster values with few fraction bits).
  void addPolys(AttrList* attrs, const std::vector<Poly>& polys, uint16_t flags = PL_CLIPPED, int vars = 6,
                int16_t numIDs = -1, HomArray* facets = nullptr) {
    int total = 0;
    for (const Poly& p : polys) total += static_cast<int>(p.verts.size()) + (p.closed ? 1 : 0);
    VertList* vl = newVertList(static_cast<int16_t>(total), static_cast<int16_t>(vars), 4, VL_FLOAT, 0);
    auto* v = reinterpret_cast<float*>(vl->data);
    SimplePolys* list = newSimplePolys(static_cast<int16_t>(polys.size()),
                                       numIDs >= 0 ? numIDs : static_cast<int16_t>(polys.size()), flags);
    const double w2 = od->width / 2.0, h2 = od->height / 2.0;
    int at = 0;
    for (size_t i = 0; i < polys.size(); ++i) {
      const Poly& p = polys[i];
      list->polys[i] = PolyRec{p.polyID != 0 ? p.polyID : static_cast<int16_t>(i), p.attrIndex,
                               static_cast<int16_t>(p.verts.size() + (p.closed ? 1 : 0)),
                               static_cast<int16_t>(at)};
      for (size_t k = 0; k < p.verts.size() + (p.closed ? 1 : 0); ++k, ++at) {
        const Vert& q = p.verts[k % p.verts.size()];
        float* row = v + static_cast<size_t>(at) * vars;
        for (int j = 0; j < vars; ++j) row[j] = 0.0f;
        row[0] = static_cast<float>(q.x / w2 - 1.0);
        row[1] = static_cast<float>(q.y / h2 - 1.0);
        if (vars > 4) row[4] = static_cast<float>(q.z);
        if (!p.extra.empty()) {
          const std::vector<float>& e = p.extra[k % p.verts.size()];
          for (size_t j = 0; j < e.size() && 5 + static_cast<int>(j) < vars; ++j) row[5 + j] = e[j];
        }
      }
    }
    bindListsToPL(list, attrs, vl, facets);
    addPolyListYSL(list, nullptr, nullptr, f);
  }

  // One scan line as the scan loop does it; false below row 0.
  bool stepLine() {
    if (--s->lineCnt < 0) return false;
    s->curY -= s->viewPort->yStep;
    yInterp(s->activeBand, s);
    processYBucket(f);
    prepareShading(f);
    od->spanMth(f);
    return true;
  }
  void startLines() {
    s->curY = s->viewPort->yMax;
    s->lineCnt = od->height;
  }
  // Steps down to the given line (after startLines).
  void runTo(int32_t line) {
    while (s->lineCnt > line) stepLine();
  }

  // A hand-built span with a linear depth from zl at xl to zr at xr.
  Span* span(Shader* sh, double xl, double xr, double zl, double zr, uint16_t flags = OPAQUE) {
    auto* sp = takeItem<Span>(f->pools.SpanMgr);
    std::memset(static_cast<void*>(sp), 0, sizeof *sp);
    sp->shader = sh;
    sp->xl = fx(xl);
    sp->xr = fx(xr);
    sp->zRight = fx(zr);
    sp->start[kVarZ] = fx(zl);
    sp->delta[kVarZ] = fx(zr) - fx(zl);
    sp->flags = flags | STEPS_PENDING;
    return sp;
  }
  Shader* hand(Rgba c) {
    handShaders.push_back(flatShader(c));
    return handShaders.back();
  }
};

inline const std::vector<Piece>& row(int32_t r) { return recording().rows.at(r); }

// The pieces of a row cover [0, W) without gaps or overlaps.
inline ::testing::AssertionResult tiles(const std::vector<Piece>& pieces, Fix1616 w) {
  Fix1616 x = 0;
  for (const Piece& p : pieces) {
    if (p.x0 != x || p.x1 <= p.x0)
      return ::testing::AssertionFailure() << "piece [" << p.x0 << ", " << p.x1 << ") after " << x;
    x = p.x1;
  }
  if (x != w) return ::testing::AssertionFailure() << "row ends at " << x << " of " << w;
  return ::testing::AssertionSuccess();
}

inline constexpr Rgba kBg{0, 0, 0, 0};

}  // namespace rig
