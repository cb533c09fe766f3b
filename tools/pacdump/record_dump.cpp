/*
 * Decodes the bodies of vertex, attribute, polygon and array packets and prints a short summary of
 * each. Every dump function follows one path: note the stream position, let the matching reader
 * build the record, print its counts and first few entries, then free it. When a reader returns
 * null, passUndecoded uses the noted position to get past the rest of the body, so that the
 * listing can go on with the next packet.
 */
#include "tools/pacdump/record_dump.h"

#include "scene/attr_list_packets.h"
#include "scene/hom_array_packets.h"
#include "scene/poly_list_packets.h"
#include "scene/vert_list_packets.h"
#include "shading/shader_desc.h"

namespace {
constexpr int kShown = 4;          // vertices, polygons, facets listed per record
constexpr int kShownAttrs = 16;
constexpr int kShownVertNums = 16;

// Body lines sit under their header line, which include depth indents.
struct Lines {
  FILE* out;
  int indent;
  void start() const { std::fprintf(out, "%*s", indent, ""); }
};

// The main file's body lines start at column 10, those of a file it includes at 12, matching the
// shift of their header lines.
Lines linesFor(const Stream* src, FILE* out) {
  int depth = 0;
  for (const Stream* s = src; s != nullptr; s = s->next) ++depth;
  return Lines{out, 2 * (depth - 1) + 10};
}

// After a reader refused the body: a stream failure ends the dump, anything
// else passes over the rest of the body.
int passUndecoded(Stream* src, const PacketHeader* header, int32_t start, const Lines& l) {
  // A broken or ended stream has nothing left to skip, so the dump stops here. A body that was
  // merely refused still lets the following packets be read.
  if (src->flags & (STREAM_ERROR | STREAM_EOS)) return 1;
  l.start();
  std::fprintf(l.out, "body not decoded\n");
  // The reader may have stopped part way. With numBytes 40 and 12 bytes consumed, 28 are skipped;
  // if the whole body was consumed, none are.
  const auto used = static_cast<uint32_t>(src->totBytes - start);
  return used < header->numBytes ? skipItem(src, header->numBytes - used) : 0;
}

// Callers pass the total minus the limit without checking it: 10 vertices give "... 6 more", 3
// give -1 and print nothing.
void more(const Lines& l, int left, const char* what) {
  if (left <= 0) return;
  l.start();
  std::fprintf(l.out, "... %d more %s\n", left, what);
}

const char* varTypeName(int16_t t) {
  switch (t) {
    case VL_FIXED: return "16.16";
    case VL_FLOAT: return "float";
    case VL_SHORT: return "short";
    default: return "?";
  }
}

// i counts values over the whole list, not bytes, and is scaled here by the size of the type. A
// 16.16 value of 98304 prints as 1.5. An unknown type prints nothing.
void printValue(const VertList* vl, int32_t i, FILE* out) {
  if (vl->varType == VL_FIXED) std::fprintf(out, " %g", le::loadI32(vl->data, 4 * size_t(i)) / 65536.0);
  if (vl->varType == VL_FLOAT) std::fprintf(out, " %g", static_cast<double>(le::loadF32(vl->data, 4 * size_t(i))));
  if (vl->varType == VL_SHORT) std::fprintf(out, " %d", le::loadI16(vl->data, 2 * size_t(i)));
}

const char* descTypeName(int16_t type) {
  switch (type) {
    case ATTR_SHADER: return "shader";
    case ATTR_LIGHT: return "light";
    case ATTR_TABLE: return "table";
    default: return "?";
  }
}

void printDesc(const AttrDesc* d, FILE* out) {
  const int32_t length = descLength(d);
  std::fprintf(out, "type %d (%s), length %ld, link %d", descType(d), descTypeName(descType(d)), static_cast<long>(length),
               descLink(d));
  const uint8_t* b = descBytes(d);
  // The fields are read only if the descriptor is long enough to hold them. A shorter one, or one
  // of another type, gets just the common part of the line.
  if (descType(d) == ATTR_SHADER && length >= kShaderDescBytes) {
    const uint8_t* c = sdColour(d);
    std::fprintf(out, ", shader ID %d, shader flags 0x%02x, colour %d %d %d %d, ka %g, kd %g, ks %g, exponent %d",
                 sdShaderID(d), sdShaderFlags(d), c[0], c[1], c[2], c[3], static_cast<double>(sdAmbient(d)),
                 static_cast<double>(sdDiffuse(d)), static_cast<double>(sdSpecular(d)), sdExponent(d));
  } else if (descType(d) == ATTR_LIGHT && length >= kLightDescBytes) {
    const uint8_t* c = b + la_at::colour;
    std::fprintf(out, ", colour %d %d %d %d, strength %g", c[0], c[1], c[2], c[3],
                 static_cast<double>(le::loadF32(b, la_at::strength)));
  }
  std::fputc('\n', out);
}

// The hex value shows every bit, including those without a name. The first name opens the bracket
// and later ones follow a space, as in "(BAKED MARK)"; with no named bit set there is no bracket.
void printPolyFlags(uint16_t flags, FILE* out) {
  std::fprintf(out, "flags 0x%04x", flags);
  const struct { uint16_t bit; const char* name; } names[] = {
      {PL_BAKED, "BAKED"}, {PL_CLIPPED, "CLIPPED"}, {PL_MARK, "MARK"}};
  bool named = false;
  for (const auto& n : names) {
    if (!(flags & n.bit)) continue;
    std::fprintf(out, "%s%s", named ? " " : " (", n.name);
    named = true;
  }
  if (named) std::fputc(')', out);
}
}  // namespace

int dumpVertListBody(Stream* src, const PacketHeader* header, const DumpOptions&, FILE* out) {
  const Lines l = linesFor(src, out);
  // Has to be read before the reader runs, since passUndecoded works out from it how much of the
  // body was used.
  const int32_t start = src->totBytes;
  VertList* vl = getVertList(src, header);
  if (vl == nullptr) return passUndecoded(src, header, start, l);
  l.start();
  std::fprintf(out, "varType %d (%s), flags 0x%04x, numVerts %d, numVars %d, varSize %d, aux 0x%lx 0x%lx 0x%lx\n",
               vl->varType, varTypeName(vl->varType), vl->flags, vl->numVerts, vl->numVars, vl->varSize,
               static_cast<unsigned long>(vl->aux[0]), static_cast<unsigned long>(vl->aux[1]),
               static_cast<unsigned long>(vl->aux[2]));
  for (int v = 0; v < vl->numVerts && v < kShown; ++v) {
    l.start();
    std::fprintf(out, "vertex %d:", v);
    // Vertices lie one after another, numVars values each: with 3 values a vertex, vertex 2 is
    // values 6 to 8.
    for (int k = 0; k < vl->numVars; ++k) printValue(vl, int32_t(v) * vl->numVars + k, out);
    std::fputc('\n', out);
  }
  more(l, vl->numVerts - kShown, "vertices");
  freeVertList(vl);
  return 0;
}

int dumpAttrListBody(Stream* src, const PacketHeader* header, const DumpOptions&, FILE* out) {
  const Lines l = linesFor(src, out);
  const int32_t start = src->totBytes;
  AttrList* list = getAttrList(src, header);
  if (list == nullptr) return passUndecoded(src, header, start, l);
  l.start();
  std::fprintf(out, "spare1 %u, spare2 %u, numAttrs %d, descLen %lu\n", list->spare1, list->spare2, list->numAttrs,
               static_cast<unsigned long>(list->descLen));
  for (int i = 0; i < list->numAttrs && i < kShownAttrs; ++i) {
    l.start();
    std::fprintf(out, "attr %d: ", i);
    // An entry may have no descriptor. It still gets a line, so the numbers shown stay the real
    // attribute indices.
    if (list->entries[i].desc == nullptr) {
      std::fprintf(out, "none\n");
    } else {
      printDesc(list->entries[i].desc, out);
    }
  }
  more(l, list->numAttrs - kShownAttrs, "attributes");
  freeAttrList(list);
  return 0;
}

int dumpPolyListBody(Stream* src, const PacketHeader* header, const DumpOptions&, FILE* out) {
  const Lines l = linesFor(src, out);
  const int32_t start = src->totBytes;
  PolyList* list = nullptr;
  // Both polygon kinds share this function, and the packet's major selects the reader. Only the
  // major is compared, so the minor has no say.
  if (header->tag.major == PAC_INDEXPOLYS) {
    list = getIndexPolys(src, header);
  } else {
    list = getSimplePolys(src, header);
  }
  if (list == nullptr) return passUndecoded(src, header, start, l);
  l.start();
  std::fprintf(out, "plType %d, ", list->plType);
  printPolyFlags(list->flags, out);
  std::fprintf(out, ", numPolys %d, numIDs %d, auxFloat %g", list->numPolys, list->numIDs,
               static_cast<double>(list->auxFloat));
  // The cast is valid only for a list that is really an IndexPolys, which plType tells. For simple
  // polygons ip stays null and the vertex numbers are left out.
  const auto* ip = list->plType == PL_INDEX ? static_cast<const IndexPolys*>(list) : nullptr;
  if (ip != nullptr) std::fprintf(out, ", numVertNums %d", ip->numVertNums);
  std::fputc('\n', out);
  for (int i = 0; i < list->numPolys && i < kShown; ++i) {
    const PolyRec& p = list->polys[i];
    l.start();
    std::fprintf(out, "poly %d: id %d, attr %d, vertCnt %d, firstVert %d\n", i, p.polyID, p.attrIndex, p.vertCnt,
                 p.firstVert);
  }
  more(l, list->numPolys - kShown, "polygons");
  // Vertex numbers are printed as one run, not per polygon; firstVert and vertCnt above belong to
  // the single polygons. Past kShownVertNums the line ends in dots.
  if (ip != nullptr && ip->numVertNums > 0) {
    l.start();
    std::fprintf(out, "vertNums:");
    for (int k = 0; k < ip->numVertNums && k < kShownVertNums; ++k) std::fprintf(out, " %d", ip->vertNums[k]);
    std::fprintf(out, ip->numVertNums > kShownVertNums ? " ...\n" : "\n");
  }
  // Freed through the list's own method, because the pointer may stand for either of the two list
  // types.
  list->freeMth(list);
  return 0;
}

namespace {
void printArrayHeader(const HomArray* a, const Lines& l) {
  l.start();
  std::fprintf(l.out, "haKind %d, word 0x%04x, entrySize %d, numEntries %d, total %lu\n", a->haKind, a->word,
               a->entrySize, a->numEntries, static_cast<unsigned long>(a->total));
}
}  // namespace

int dumpFacetArrayBody(Stream* src, const PacketHeader* header, const DumpOptions&, FILE* out) {
  const Lines l = linesFor(src, out);
  const int32_t start = src->totBytes;
  HomArray* fa = getFacetArray(src, header);
  if (fa == nullptr) return passUndecoded(src, header, start, l);
  printArrayHeader(fa, l);
  // Entries are found through HAEntryPtr and their fields loaded by offset from the raw bytes, so
  // no struct is laid over them.
  for (int k = 0; k < fa->numEntries && k < kShown; ++k) {
    const uint8_t* e = HAEntryPtr(fa, k);
    const int16_t kind = le::loadI16(e, facet_at::facetKind);
    l.start();
    std::fprintf(out, "facet %d: attr %d, kind %d", k, le::loadI16(e, facet_at::attrIndex), kind);
    if (kind == FACET_COLOR) {
      const uint8_t* c = e + facet_at::colour;
      std::fprintf(out, ", colour %d %d %d %d", c[0], c[1], c[2], c[3]);
    } else if (kind == FACET_VARS && fa->entrySize >= kFacetVarsEntryBytes) {
      // The entry size is checked as well as the kind: an entry can claim to hold values yet be
      // too small for the seven 16-bit ones read here. Such a facet shows only its attribute and
      // kind.
      std::fprintf(out, ", values");
      for (int v = 0; v < 7; ++v) std::fprintf(out, " %d", le::loadI16(e, facet_at::values + 2 * size_t(v)));
    }
    std::fputc('\n', out);
  }
  more(l, fa->numEntries - kShown, "facets");
  freeHomArray(fa);
  return 0;
}

// Prints the header alone, as nothing here knows how the entries of other array kinds are laid
// out. Facet arrays go to dumpFacetArrayBody instead, by their earlier entry in the dumper table.
int dumpHomArrayBody(Stream* src, const PacketHeader* header, const DumpOptions&, FILE* out) {
  const Lines l = linesFor(src, out);
  const int32_t start = src->totBytes;
  HomArray* a = getHomArray(src, header);
  if (a == nullptr) return passUndecoded(src, header, start, l);
  printArrayHeader(a, l);
  freeHomArray(a);
  return 0;
}
