// Our own reader of PLY, STL and OBJ files gives the model the import
// library gives for the same file, to the bit, and leaves every file it
// does not take whole to the library.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "importer/model_load.h"
#include "importer/simple_mesh.h"
#include "tests/runtime/test_support.h"
#include "tests/support/run_program.h"

namespace {

// Little- or big-endian binary values, appended.
struct Bytes {
  // Applies to floats and doubles as well, since f32 and f64 both append through word. Set it
  // before the first append, because bytes already in s are not turned round.
  bool big = false;
  std::string s;
  // Appends the low n bytes of v and drops the rest. The shift picks the byte for each place:
  // word(0x801f, 2) gives 1f 80 in little-endian order and 80 1f when big is set.
  void word(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * (big ? n - 1 - i : i)));
  }
  // The bit pattern is copied rather than converted, so the file holds exactly the float given,
  // the sign of a zero included, and word alone settles the byte order.
  void f32(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    word(b, 4);
  }
  void f64(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    word(b, 8);
  }
};

// A small PLY mesh: a bent strip of quads split in triangles, with an
// optional degenerate face (a vertex twice) and a face of no area (three
// points on a line).
struct PlyCase {
  // The tests fill this struct by position, so the order of the fields is part of its use. A new
  // field belongs at the end, with a default; put in between, it would shift the values of the
  // cases that already exist.
  const char* name;
  bool big = false;
  bool normals = false;      // some of them zero
  int colours = 0;           // 0 none, 3 rgb bytes, 4 rgba bytes, 5 rgba floats
  bool uv = false;
  bool doubles = false;      // positions as doubles
  bool degenerate = false;
  // Counts columns of the strip from the left. The strip has three, so 2 leaves the last one as
  // two triangles.
  int quads = 0;             // faces of four corners instead of two triangles
  // plyFile derives the width of the binary count from this name: one byte for "uchar", two for
  // "ushort", four for anything else.
  const char* countType = "uchar";
  // Goes into the header only. The binary body writes four bytes an index whatever stands here, so
  // only the name of a four-byte integer type fits.
  const char* indexType = "int";
  bool simple = true;        // our reader takes it
  bool ascii = false;        // as text, with more digits than a float holds
};

// Builds the header, then the body as text or binary. A PLY body carries no tags, so its values
// must follow the order in which the header declares the properties: position, normal, texture
// coordinates, colour. A change to one part needs the same change in the other.
std::string plyFile(const PlyCase& c) {
  const int across = 4;
  std::vector<float> p;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < across; ++i) {
      p.push_back(0.3f * float(i));
      // The square term turns each quad a little against its neighbour, so the normals worked out
      // from the faces differ along the strip.
      p.push_back(0.7f * float(j) + 0.05f * float(i * i));
      p.push_back(0.1f * float(i) - 0.2f * float(j));
    }
  // Three points on a line for the face of no area.
  for (int i = 0; i < 3; ++i) p.insert(p.end(), {0.2f * float(i), -0.5f, 0.1f});
  // Two rows of four points and the three points on a line make 11 vertices.
  const int vertices = int(p.size() / 3);
  std::vector<std::vector<int>> faces;
  for (int i = 0; i + 1 < across; ++i) {
    // Corners in order round the quad, the second row starting at index 4. For i = 0 they are 0,
    // 1, 5, 4, and the split gives triangles 0 1 5 and 0 5 4, which share the diagonal from a to
    // c2.
    const int a = i, b = i + 1, c2 = across + i + 1, d = across + i;
    if (i < c.quads) {
      faces.push_back({a, b, c2, d});
    } else {
      faces.push_back({a, b, c2});
      faces.push_back({a, c2, d});
    }
  }
  // Uses the last three vertices, 8, 9 and 10, and is in every file. Without the degenerate face
  // it is also the last face, on which the damaged files of a later test rely.
  faces.push_back({vertices - 3, vertices - 2, vertices - 1});
  if (c.degenerate) faces.push_back({0, 1, 1});
  std::string h = "ply\nformat ";
  h += c.ascii ? "ascii" : c.big ? "binary_big_endian" : "binary_little_endian";
  // The comment line has a second use: OtherPlyFilesAreLeftToTheLibrary searches for the word
  // "comment" to find where it can insert a header line.
  h += " 1.0\ncomment made by a test\nelement vertex " + std::to_string(vertices) + "\n";
  const char* pos = c.doubles ? "double" : "float";
  for (const char* axis : {"x", "y", "z"}) h += std::string("property ") + pos + " " + axis + "\n";
  if (c.normals) h += "property float nx\nproperty float ny\nproperty float nz\n";
  if (c.uv) h += "property float u\nproperty float v\n";
  const char* ct = c.colours == 5 ? "float" : "uchar";
  if (c.colours > 0) h += std::string("property ") + ct + " red\nproperty " + ct + " green\nproperty " + ct + " blue\n";
  if (c.colours >= 4) h += std::string("property ") + ct + " alpha\n";
  h += "element face " + std::to_string(faces.size()) + "\nproperty list " + c.countType + " " + c.indexType +
       " vertex_indices\nend_header\n";
  if (c.ascii) {
    char number[64];
    for (int v = 0; v < vertices; ++v) {
      for (int k = 0; k < 3; ++k) {
        // Twelve significant digits are more than a float keeps, so the reader has to round the
        // decimal itself. The last term works below float precision: for vertex 3 it adds about
        // 3.7e-8, while neighbouring floats just above 1 lie about 1.2e-7 apart.
        std::snprintf(number, sizeof number, "%.12g ", 1.7 * p[size_t(v * 3 + k)] + 1 + 1.234567891e-8 * v);
        h += number;
      }
      // Every third vertex gets a zero normal, as in the binary branch. The -0.3e0 puts a number
      // with an exponent among plain decimals.
      if (c.normals) h += v % 3 == 0 ? "0 0 0 " : std::to_string(0.1 * v) + " 1 -0.3e0 ";
      // Modes 4 and 5 both have an alpha channel and so write four values; mode 0 writes none.
      for (int k = 0; k < (c.colours == 3 ? 3 : c.colours >= 4 ? 4 : 0); ++k) {
        // Spreads the channels over 0 to 255 without a random source. Vertex 3, channel 2 gives
        // 111 + 182 = 293, which wraps to 37.
        const int value = (v * 37 + k * 91) % 256;
        h += c.colours == 5 ? std::to_string(value / 256.0) + " " : std::to_string(value) + " ";
      }
      h += "\n";
    }
    for (const auto& f : faces) {
      h += std::to_string(f.size());
      for (int i : f) h += " " + std::to_string(i);
      h += "\n";
    }
    return h;
  }
  Bytes b;
  b.big = c.big;
  b.s = h;
  for (int v = 0; v < vertices; ++v) {
    // The doubles are widened from the same floats, so converting them back to float loses
    // nothing.
    for (int k = 0; k < 3; ++k) c.doubles ? b.f64(p[size_t(v * 3 + k)]) : b.f32(p[size_t(v * 3 + k)]);
    if (c.normals) {
      const bool zero = v % 3 == 0;
      b.f32(zero ? 0.0f : 0.1f * float(v)), b.f32(zero ? 0.0f : 1.0f), b.f32(zero ? 0.0f : -0.3f);
    }
    if (c.uv) b.f32(0.25f * float(v)), b.f32(1.0f - 0.125f * float(v));
    for (int k = 0; k < (c.colours == 3 ? 3 : c.colours >= 4 ? 4 : 0); ++k) {
      const int value = (v * 37 + k * 91) % 256;
      // Dividing by 256 is exact in a float and keeps the value below 1.
      if (c.colours == 5) b.f32(float(value) / 256.0f);
      else b.word(uint64_t(value), 1);
    }
  }
  // Must agree with the type name written in the header, or a reader would take every byte after
  // the first count for something else.
  const int cb = std::string(c.countType) == "uchar" ? 1 : std::string(c.countType) == "ushort" ? 2 : 4;
  for (const auto& f : faces) {
    b.word(f.size(), cb);
    // Indices are small and not negative, so the same four bytes serve for "int" and "uint".
    for (int i : f) b.word(uint64_t(i), 4);
  }
  return b.s;
}

// A binary STL of a few facets, some with a zero normal, one of no area.
std::string stlFile(const char* title, bool colourWord) {
  // Left little-endian, the byte order of binary STL.
  Bytes b;
  std::string head(title);
  // The header of a binary STL is exactly 80 bytes with no length field. The title is padded with
  // spaces, and a longer one would be cut, so that the facet count always starts at byte 80.
  head.resize(80, ' ');
  b.s = head;
  const int facets = 5;
  b.word(facets, 4);
  for (int t = 0; t < facets; ++t) {
    // Odd facets get a zero normal. Even ones get a normal that is not of unit length, such as
    // 0.3, 0.9, 0.2 for facet 2, so any scaling of it must come out alike in both readers.
    const float n[3] = {t % 2 ? 0.0f : 0.3f, t % 2 ? 0.0f : 0.9f, 0.1f * float(t) * float(t % 2 == 0)};
    for (float v : n) b.f32(v);
    for (int k = 0; k < 3; ++k) {
      const bool line = t == 4;
      b.f32(0.5f * float(t) + (k == 1 ? 1.0f : 0.0f));
      b.f32(line ? 0.0f : (k == 2 ? 1.0f : 0.0f) + 0.1f * float(t));
      b.f32(-0.2f * float(t * k));
    }
    // Closes the facet's 50 bytes: twelve floats and this word. Only facet 2 ever has it non-zero,
    // so one such word among five facets has to be enough for the reader to refuse the file.
    b.word(colourWord && t == 2 ? 0x801f : 0, 2);
  }
  return b.s;
}

// Floats are compared as bytes, which tells 0 from -0 and lets equal NaN patterns match, as ==
// would not. An ASSERT here leaves only this function, not the test that called it, so the
// remaining cases still run.
void expectSameModel(const Model& a, const Model& b, const std::string& what) {
  // Must stop on a difference, since the loop indexes both lists with the length of the first.
  ASSERT_EQ(a.tris.size(), b.tris.size()) << what;
  for (size_t t = 0; t < a.tris.size(); ++t) {
    const ModelTri &x = a.tris[t], &y = b.tris[t];
    // The triangle checks stop at the first mismatch, which keeps one misread vertex from
    // reporting every triangle after it.
    ASSERT_EQ(std::memcmp(x.p, y.p, sizeof x.p), 0) << what << " triangle " << t;
    ASSERT_EQ(std::memcmp(x.n, y.n, sizeof x.n), 0) << what << " triangle " << t;
    ASSERT_EQ(std::memcmp(x.uv, y.uv, sizeof x.uv), 0) << what << " triangle " << t;
    ASSERT_EQ(std::memcmp(x.colour, y.colour, sizeof x.colour), 0) << what << " triangle " << t;
    ASSERT_EQ(x.material, y.material) << what;
    ASSERT_EQ(x.flags, y.flags) << what << " triangle " << t;
  }
  ASSERT_EQ(a.materials.size(), b.materials.size()) << what;
  for (size_t m = 0; m < a.materials.size(); ++m) {
    const ModelMaterial &x = a.materials[m], &y = b.materials[m];
    EXPECT_EQ(std::memcmp(x.colour, y.colour, 4), 0) << what;
    EXPECT_EQ(x.specular, y.specular) << what;
    EXPECT_EQ(x.exponent, y.exponent) << what;
    EXPECT_EQ(x.texture, y.texture) << what;
    EXPECT_EQ(x.twoSided, y.twoSided) << what;
  }
  // These kinds of file should yield no textures or cameras, so being empty on both sides stands
  // in for a comparison of their contents.
  EXPECT_TRUE(a.textures.empty() && b.textures.empty() && a.cameras.empty() && b.cameras.empty()) << what;
  EXPECT_EQ(std::memcmp(&a.boxMin, &b.boxMin, sizeof a.boxMin), 0) << what;
  EXPECT_EQ(std::memcmp(&a.boxMax, &b.boxMax, sizeof a.boxMax), 0) << what;
  EXPECT_EQ(a.upAxis, b.upAxis) << what;
  EXPECT_EQ(a.guessedUp, b.guessedUp) << what;
  EXPECT_EQ(a.upReason, b.upReason) << what;
}

// GoogleTest builds a new fixture for each test, so the temporary directory is not shared between
// tests. Within one test, compare may write the same name again for another set of options.
class SimpleMesh : public testing::Test {
 protected:
  // The same file through our reader and through the import library.
  void compare(const std::string& name, const std::string& bytes, bool simple, LoadOptions options) {
    // The name matters beyond messages: its extension is part of what readSimpleMesh is given to
    // go by.
    const std::string path = dir_.file(name);
    writeFile(path, bytes);
    std::vector<std::string> ours, theirs;
    Model fast, library;
    // Points at a local list, which is harmless to the caller because options is passed by value.
    // Each reader gets a list of its own, so the two can be compared at the end.
    options.filesOpened = &ours;
    const SimpleRead read = readSimpleMesh(path.c_str(), options, &fast);
    ASSERT_EQ(read, simple ? SimpleRead::loaded : SimpleRead::notSimple) << name;
    // A refused file needs no second reading: what the library makes of it is not in question
    // here.
    if (!simple) return;
    options.filesOpened = &theirs;
    ASSERT_EQ(loadModelInProcess(path.c_str(), options, &library), 0) << name;
    expectSameModel(fast, library, name);
    // The list of opened files is part of the result too, so the fast path has to report the same
    // names as the library.
    EXPECT_EQ(ours, theirs) << name;
  }
  CapturedMessages messages_;
  TempDir dir_;
};

// Runs each case with and without guessing the up axis, because the box, the axis and the reason
// given for it are compared as well as the triangles.
TEST_F(SimpleMesh, PlyGivesTheLibrarysModel) {
  const PlyCase cases[] = {
      {"plain.ply"},
      {"big_endian.ply", true},
      {"normals.ply", false, true},
      {"rgb.ply", false, false, 3},
      {"rgba.ply", true, true, 4},
      {"float_colours.ply", false, false, 5},
      {"doubles.ply", true, false, 3, false, true},
      {"degenerate.ply", false, false, 0, false, false, true},
      {"int_count.ply", false, false, 0, false, false, true, 0, "int", "uint"},
      {"ascii.ply", false, false, 0, false, false, true, 0, "uchar", "int", true, true},
      {"ascii_normals_rgba.ply", false, true, 4, false, false, false, 0, "uchar", "int", true, true},
      {"ascii_doubles_float_colours.ply", false, false, 5, false, true, true, 0, "uchar", "int", true, true},
      // Quads are the library's to split, texture coordinates its to read.
      {"uv.ply", false, true, 0, true, false, false, 0, "uchar", "int", false},
      {"quads.ply", false, true, 0, false, false, false, 2, "uchar", "int", false},
  };
  for (const PlyCase& c : cases)
    for (bool guessUp : {false, true}) {
      LoadOptions options;
      options.guessUp = guessUp;
      compare(c.name, plyFile(c), c.simple, options);
    }
  // An up axis set outright takes a different way from a guessed one, so it gets a file of its
  // own, with normals that have to follow the positions.
  LoadOptions zUp;
  zUp.upAxis = 3;
  compare("z_up.ply", plyFile({"z_up.ply", false, true, 4}), true, zUp);
}

TEST_F(SimpleMesh, OtherPlyFilesAreLeftToTheLibrary) {
  // Little-endian with normals and byte colours, and no degenerate face. The edits below rely on
  // this: the header has a "property float nx" line, and the file ends with index 10 of the last
  // face.
  const std::string good = plyFile({"good.ply", false, true, 3});
  const size_t body = good.find("end_header\n") + 11;
  // Each case has one reason to be refused. Most start from a file the reader would take or from a
  // tiny complete one; the file cut short lacks three of the last index's four bytes.
  struct Case {
    const char* why;
    std::string bytes;
  } cases[] = {
      {"an element of another kind", "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\n"
                                     "property float y\nproperty float z\nelement edge 0\nend_header\n" +
                                         std::string(12, '\0')},
      {"a property the reader does not know", [&] {
         std::string s = good;
         // 17 is the length of both the old and the new text, so only the one letter changes and
         // the layout of the body still fits the header.
         s.replace(s.find("property float nx"), 17, "property float qx");
         return s;
       }()},
      {"a texture named in a comment", [&] {
         std::string s = good;
         // Lands before the existing comment line and so inside the header, where the body is not
         // disturbed.
         s.insert(s.find("comment"), "comment TextureFile t.png\n");
         return s;
       }()},
      {"the faces cut short", good.substr(0, good.size() - 3)},
      {"a vertex number beyond the vertices", [&] {
         std::string s = good;
         // The last byte is the high byte of the last index, so 10 turns into 0x7f00000a. The
         // number stays positive as a signed int and is far beyond the 11 vertices.
         s[s.size() - 1] = 0x7f;
         return s;
       }()},
      {"ASCII with a vertex over two lines", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                                             "property float y\nproperty float z\nelement face 1\n"
                                             "property list uchar int vertex_indices\nend_header\n"
                                             "0 0\n0\n1 0 0\n0 1 0\n3 0 1 2\n"},
      {"ASCII with a number the library reads its own way", "ply\nformat ascii 1.0\nelement vertex 3\n"
                                                          "property float x\nproperty float y\nproperty float z\n"
                                                          "element face 1\nproperty list uchar int vertex_indices\n"
                                                          "end_header\n0 0 0\n1,5 0 0\n0 1 0\n3 0 1 2\n"},
      {"ASCII with carriage returns", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                                      "property float y\nproperty float z\nelement face 1\n"
                                      "property list uchar int vertex_indices\nend_header\n"
                                      "0 0 0\r\n1 0 0\r\n0 1 0\r\n3 0 1 2\r\n"},
  };
  (void)body;
  for (const Case& c : cases) {
    const std::string path = dir_.file("other.ply");
    writeFile(path, c.bytes);
    // A new model for each case, so the check for emptiness below speaks of this file alone.
    Model model;
    EXPECT_EQ(readSimpleMesh(path.c_str(), LoadOptions{}, &model), SimpleRead::notSimple) << c.why;
    // A refusal must not leave triangles behind, even when the trouble shows only in the last
    // face, after all the others could be read.
    EXPECT_TRUE(model.tris.empty()) << c.why;
  }
}

// The same facets as text, with more digits than a float holds.
std::string stlText(const char* trailer) {
  std::string s = "solid made by a test\n";
  char line[160];
  for (int t = 0; t < 5; ++t) {
    // The small term alters only late digits: facet 2 is written with 0.900000002 as the second
    // part of its normal.
    std::snprintf(line, sizeof line, "  facet normal %.10g %.10g %.10g\n    outer loop\n", t % 2 ? 0.0 : 0.3,
                  t % 2 ? 0.0 : 0.9 + 1e-9 * t, 0.1 * t * (t % 2 == 0));
    s += line;
    for (int k = 0; k < 3; ++k) {
      // Three number formats in one line, the middle one always with an exponent. Facet 1, corner
      // 1 is written as 1.5000000011 1.000000000000e-01 -0.2.
      std::snprintf(line, sizeof line, "      vertex %.12g %.12e %.9g\n", 0.5 * t + (k == 1) + 1.1e-9 * k,
                    t == 4 ? 0.0 : (k == 2) + 0.1 * t, -0.2 * t * k);
      s += line;
    }
    s += "    endloop\n  endfacet\n";
  }
  // Numbers the library's parser rounds otherwise than strtod does.
  s += "facet normal 0 0 1\nouter loop\nvertex 1.555890 1.9196104370 -1.85982282453\n"
       "vertex -1.5545097 1.198188 1.5185361744457\nvertex 1.82160695 1.551315 0\nendloop\nendfacet\n";
  // The trailer comes after the closing line, so an empty one leaves a single solid and any other
  // text makes the file more than that.
  return s + "endsolid made by a test\n" + trailer;
}

TEST_F(SimpleMesh, StlGivesTheLibrarysModel) {
  for (bool guessUp : {false, true}) {
    LoadOptions options;
    options.guessUp = guessUp;
    // The title begins with "solid", as a text STL does, yet the file is binary. The reader must
    // not decide by the first word alone.
    compare("facets.stl", stlFile("solid made by a test", false), true, options);
    // Refused for the attribute word of a single facet.
    compare("colour.stl", stlFile("binary", true), false, options);
    // Here the attribute words are all zero, so the title by itself has to cause the refusal.
    compare("materialise.stl", stlFile("COLOR=abcd", false), false, options);
    compare("text.stl", stlText(""), true, options);
    compare("two_solids.stl", stlText("solid another\nendsolid another\n"), false, options);
  }
}

// An OBJ of positions and triangles, with comments, blank lines, a
// degenerate face and numbers the library's parser rounds its own way.
const char kObj[] =
    "# made by a test\n\nv 0 0 0\nv 1.555890 0.1 -0.2\nv  0.3\t1.9196104370 -1.85982282453  \n"
    "v -1.5545097 1.198188 1.5185361744457\nv 1.82160695 1.551315 0e0\n"
    "f 1 2 3\nf 2 4 3\n# a comment between\nf 3 4 5\nf 1 1 2\n";

TEST_F(SimpleMesh, ObjGivesTheLibrarysModel) {
  for (bool guessUp : {false, true}) {
    LoadOptions options;
    options.guessUp = guessUp;
    compare("plain.obj", kObj, true, options);
    // Each line is appended to the text that was just accepted, so the refusal can come only from
    // that line, and only after the reader has been through everything before it.
    const struct {
      const char* name;
      const char* line;
    } others[] = {{"normals.obj", "vn 0 0 1\n"},        {"corners.obj", "f 1//1 2//1 3//1\n"},
                  {"quad.obj", "f 1 2 4 5\n"},          {"material.obj", "usemtl a\n"},
                  {"negative.obj", "f -1 -2 -3\n"},     {"group.obj", "g part\nf 1 2 5\n"},
                  {"four_values.obj", "v 1 2 3 1\n"},   {"carriage_return.obj", "f 1 2 4\r\n"}};
    for (const auto& o : others) compare(o.name, std::string(kObj) + o.line, false, options);
  }
}

// The pictures through both readers: the same file under a name our reader
// does not take is read by the library, which knows it by its first bytes.
TEST_F(SimpleMesh, PicturesAreTheSameThroughEitherReader) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"normals_colours.ply", plyFile({"n.ply", false, true, 4})},
      {"degenerate.ply", plyFile({"d.ply", true, false, 3, false, true, true})},
      {"facets.stl", stlFile("solid test", false)},
      {"text.stl", stlText("")},
      {"plain.obj", kObj},
      {"text.ply", plyFile({"t.ply", false, true, 3, false, false, true, 0, "uchar", "int", true, true})},
  };
  for (const auto& c : cases) {
    writeFile(dir_.file(c.name), c.bytes);
    // The same bytes under both names, so a difference in the pictures can come only from the way
    // the file was read.
    writeFile(dir_.file(std::string(c.name) + ".model"), c.bytes);
    std::string pictures[2];
    for (int i = 0; i < 2; ++i) {
      const std::string model = dir_.file(std::string(c.name) + (i == 0 ? "" : ".model"));
      const std::string out = dir_.file(std::to_string(i) + ".png");
      // Size, up axis and view are fixed for both runs; only the model and output paths differ.
      const ProgramRun r =
          runProgram(RENDER_PATH, {model, out, "-s", "96x72", "--up-axis", "y", "--view", "iso"});
      ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
      pictures[i] = readFile(out);
    }
    // Guards the comparison below, which two empty files would pass.
    EXPECT_FALSE(pictures[0].empty());
    EXPECT_EQ(pictures[0], pictures[1]) << c.name;
  }
}

}  // namespace
