#pragma once
// Shaders, spans, lights and tables built by hand for the shading tests.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shading/passive_edge.h"
#include "shading/shade_frame.h"
#include "shading/span.h"
#include "runtime/memory.h"
#include "scene/rt_light_list.h"
#include "shading/shader.h"
#include "shading/shader_desc.h"
#include "shading/shaders.h"
#include "shading/table.h"

namespace shrig {

inline constexpr Fix1616 fx(double v) { return static_cast<Fix1616>(v * 65536.0); }
inline constexpr Fix1616 whole(int v) { return static_cast<Fix1616>(static_cast<uint32_t>(v) << 16); }

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};
inline Rgba rgba(const uint8_t c[4]) { return {c[0], c[1], c[2], c[3]}; }
inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

struct DescSpec {
  uint8_t id = 1;
  uint8_t flags = 0;
  Rgba colour{255, 255, 255, 255};
  float ambient = 0.0f, diffuse = 0.0f, specular = 0.0f;
  int16_t exponent = 0;
};

// A shader of the model, built without an attribute list (no tables), and
// held by the caller: release it with releaseRef.
inline Shader* makeShader(const DescSpec& d) {
  uint8_t b[kShaderDescBytes] = {};
  initDescHeader(b, ATTR_SHADER, 0, kShaderDescBytes, -1);
  b[sd_at::shaderID] = d.id;
  b[sd_at::shaderFlags] = d.flags;
  std::memcpy(b + sd_at::colour, &d.colour, 4);
  le::storeF32(b, sd_at::ambient, d.ambient);
  le::storeF32(b, sd_at::diffuse, d.diffuse);
  le::storeF32(b, sd_at::specular, d.specular);
  le::storeI16(b, sd_at::exponent, d.exponent);
  Shader* s = getNewShaderMth(d.id)(nullptr, asDesc(b));
  takeRef(s);
  return s;
}

// Lights as the run-time light list holds them; infinite white by default.
struct Lights {
  std::vector<RTLight> lights;
  RTLightList* list = nullptr;
  explicit Lights(size_t n, Rgba colour = {128, 128, 128, 255}) : lights(n) {
    for (RTLight& l : lights) {
      l = RTLight{};
      l.lightType = LT_POINT;
      l.dir[2] = Fix214(kOne214);
      std::memcpy(l.lightColour, &colour, 4);
      std::memcpy(l.baseColour, &colour, 4);
      std::memcpy(l.colour, &colour, 4);
    }
    list = newObjectOf<RTLightList>();
    list->rtCount = static_cast<int16_t>(n);
    list->rtLights = n > 0 ? lights.data() : nullptr;
  }
  ~Lights() { freeBytes(list); }
  Lights(const Lights&) = delete;
  Lights& operator=(const Lights&) = delete;
};

// A shading context of the given projection (view rotation the identity),
// with the lights; tests set its eye values.
struct Scene {
  ShadeFrame frame;
  ShadeFrame* s = &frame;
  float view[4][4] = {};
  explicit Scene(float projection = 0.0f, RTLightList* lights = nullptr) {
    for (int i = 0; i < 4; ++i) view[i][i] = 1.0f;
    frame.parallel = projection == 0.0f;
    frame.rotation = view;
    frame.lights = lights;
  }
  ~Scene() { freeShadeFrame(&frame); }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
};

// A span [xl, xr) of shader with the given variables at xl and differences
// over the span, steps still to be computed.
inline Span makeSpan(Shader* shader, Fix1616 xl, Fix1616 xr) {
  Span sp;
  std::memset(static_cast<void*>(&sp), 0, sizeof sp);
  sp.shader = shader;
  sp.xl = xl;
  sp.xr = xr;
  sp.flags = STEPS_PENDING;
  sp.start[kVarX] = xl;
  sp.delta[kVarX] = xr - xl;
  return sp;
}
inline void setVar(Span& sp, int var, Fix1616 atLeft, Fix1616 diff) {
  sp.start[var] = atLeft;
  sp.delta[var] = diff;
}

// A PEN of n current values (the steps follow), in one aligned buffer.
struct PenBuf {
  std::vector<uint64_t> storage;
  PEN* pen;
  explicit PenBuf(const std::vector<Fix1616>& values) {
    const size_t n = values.size();
    storage.assign((sizeof(PEN) + 2 * n * sizeof(Fix1616)) / 8 + 1, 0);
    pen = reinterpret_cast<PEN*>(storage.data());
    pen->numVars = static_cast<int16_t>(n);
    pen->curOff = 0;
    pen->stepOff = static_cast<int16_t>(n);
    for (size_t i = 0; i < n; ++i) penValues(pen)[i] = values[i];
  }
};

// A table whose sampling the test decides.
struct FakeTable : Table {
  std::function<void(Fix1616 s, Fix1616 t, Fix1616 level, int wrap, uint8_t colour[4])> onSample;
};
inline void fakeSample(Table* t, Fix1616 s, Fix1616 tt, Fix1616 level, int wrap, uint8_t colour[4]) {
  static_cast<FakeTable*>(t)->onSample(s, tt, level, wrap, colour);
}
inline Fix1616 fakeFilter(Table*, Fix1616 fu, Fix1616 fv) { return fu + fv; }

// Table attributes of one test; the tables they load are the test's own.
struct Tables {
  std::vector<TableAttr*> attrs;
  std::vector<FakeTable*> tables;
  std::vector<ByteTable*> byteTables;
  std::vector<std::vector<uint8_t>> bytes;

  // The attribute loads `table` (null: the load fails).
  TableAttr* attr(int16_t usage, Table* table, TableAttr* next = nullptr) {
    auto* a = newObjectOf<TableAttr>([](Object*) {});  // the test frees it
    a->attrType = ATTR_TABLE;
    a->usage = usage;
    a->uScale = a->vScale = kOne1616;
    a->nextAttr = next;
    a->newTable = table != nullptr ? loadGiven : loadNothing;
    a->name = nullptr;
    given().push_back({a, table});
    attrs.push_back(a);
    return a;
  }
  FakeTable* fake(uint32_t tFlags = 0) {
    auto* t = new FakeTable();
    t->tblFormat = TBL_MIPMAP;
    t->tFlags = tFlags;
    t->sample = fakeSample;
    t->filter = fakeFilter;
    t->refCount = 0;
    t->freeMth = [](Object*) {};
    tables.push_back(t);
    return t;
  }
  ByteTable* byteTable(std::vector<uint8_t> content) {
    auto* t = newObjectOf<ByteTable>([](Object*) {});
    t->tblFormat = TBL_1DBYTE;
    t->tblRows = static_cast<int16_t>(content.size());
    t->tblCols = 1;
    bytes.push_back(std::move(content));
    t->bytes = bytes.back().data();
    byteTables.push_back(t);
    return t;
  }
  ~Tables() {
    for (TableAttr* a : attrs) freeBytes(a);
    for (FakeTable* t : tables) delete t;
    for (ByteTable* t : byteTables) freeBytes(t);
    given().clear();
  }

  struct Given {
    TableAttr* attr;
    Table* table;
  };
  static std::vector<Given>& given() {
    static std::vector<Given> g;
    return g;
  }
  static std::vector<int>& kindsAsked() {
    static std::vector<int> k;
    return k;
  }
  static Table* loadGiven(TableAttr* a, int kind, Dictionary*) {
    kindsAsked().push_back(kind);
    for (const Given& g : given())
      if (g.attr == a) return g.table;
    return nullptr;
  }
  static Table* loadNothing(TableAttr*, int kind, Dictionary*) {
    kindsAsked().push_back(kind);
    return nullptr;
  }
};

}  // namespace shrig
