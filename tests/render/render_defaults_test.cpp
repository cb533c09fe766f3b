// tavelle-render's defaults on models as they come: the stored camera only
// where it shows the model, lights that show a white surface near white.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/render/render_support.h"

namespace {

class RenderDefaults : public RenderRun {
 protected:
  // A white square of side 2 in the z = 0 plane, facing +z.
  std::string whiteSquare() {
    writeFile(file("sq.obj"),
              "mtllib sq.mtl\nusemtl w\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvn 0 0 1\n"
              "f 1//1 2//1 3//1\nf 1//1 3//1 4//1\n");
    writeFile(file("sq.mtl"), "newmtl w\nKd 1 1 1\n");
    return file("sq.obj");
  }
  // The square seen head on from +z: the middle pixel's red.
  int middle(std::vector<std::string> extra, std::string* err = nullptr) {
    std::vector<std::string> args{"-s", "32", "32", "--eye", "0", "0", "4", "--target", "0", "0", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {whiteSquare(), "sq.png"});
    const ProgramRun r = render(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (err != nullptr) *err = r.err;
    const Picture p = readPng(file("sq.png"));
    return p.empty() ? -1 : p.at(16, 16)[0];
  }
};

// The gouraud shader's white under parallel lights (view space, towards the
// light) for a surface facing the eye, normal (0, 0, -1): each light adds
// kd (N.L)^2 times its strength (its colour byte of 255),
// the sum held at kd, then (sum + ka) of 256.
int expectedWhite(const std::vector<std::vector<double>>& lights, double ambient) {
  const double ka = std::trunc(ambient * 255 + 0.5), kd = std::trunc((1 - ambient) * 255 + 0.5);
  double sum = 0;
  for (const auto& l : lights) {
    const double c = -l[2] / std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    if (c <= 0) continue;
    sum += kd * c * c * l[3] / 255;
  }
  return static_cast<int>(255 * (std::min(sum, kd) + ka) / 256);
}

TEST_F(RenderDefaults, DefaultLightsShowAWhiteSurfaceNearWhite) {
  const std::vector<std::vector<double>> rig{{1, 1, -2.5, 255}, {-1, 0.2, -0.6, 160}, {0.1, 1, 0.3, 96}};
  const int white = middle({});
  EXPECT_NEAR(white, expectedWhite(rig, 0.375), 3);
  EXPECT_GE(white, 225) << "near white";
  EXPECT_LE(white, 245) << "with room left before it clips";
  // --ambient changes the shares; a light from behind leaves ambient alone.
  EXPECT_NEAR(middle({"--ambient", "0.2"}), expectedWhite(rig, 0.2), 3);
  EXPECT_NEAR(middle({"--ambient", "0.8", "-l", "0", "0", "1"}), expectedWhite({}, 0.8), 1);
  EXPECT_NEAR(middle({"--ambient", "0", "-l", "0", "0", "-1"}), 254, 1);
  // A point light shines from where it stands onto the model's centre.
  EXPECT_NEAR(middle({"--point-light", "0", "0", "10"}), expectedWhite({{0, 0, -1, 255}}, 0.375), 2);
  EXPECT_NEAR(middle({"--point-light", "0", "0", "-10"}), expectedWhite({}, 0.375), 1);
  EXPECT_NEAR(middle({"--point-light", "0", "10", "10", "0", "0", "0", "--ambient", "0"}), 0, 1);
}

TEST_F(RenderDefaults, LightOptionsAreChecked) {
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--ambient", "1.5"}, {"--ambient", "-0.1"}, {"--ambient"}, {"--point-light", "1", "2"}}) {
    std::vector<std::string> args = bad;
    args.insert(args.end(), {whiteSquare(), "x.png"});
    const ProgramRun r = render(args);
    EXPECT_EQ(r.exitCode, 1) << bad[0];
    EXPECT_NE(r.err.find("usage: tavelle-render"), std::string::npos) << r.err;
  }
}

TEST_F(RenderDefaults, StoredCameraOnlyWhereItShowsTheModel) {
  // The LightWave scene's camera looks away from its cube, the 3DS file's
  // from beside it: both are framed, with one line saying so.
  for (const char* name : {"LWS/move_x.lws", "3DS/CameraRollAnim.3ds"}) {
    SCOPED_TRACE(name);
    ProgramRun r = render({"-s", "48", "36", model(name), "a.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("the model is framed automatically (--camera model uses the stored one)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_GT(coverageOf(readPng(file("a.png"))).share, 0.05);
    // Insisted on, the stored camera sees nothing, and the message names the way out.
    r = render({"-s", "48", "36", "--camera", "model", model(name), "b.png"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.err.find("--camera auto frames the model"), std::string::npos) << r.err;
  }
  // A camera that shows its model is used without a word.
  const ProgramRun r = render({"-s", "48", "36", model("glTF2/cameras/Cameras.gltf"), "c.png"});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  // An eye of the user's that sees nothing says what to leave out.
  const ProgramRun away = render({"-s", "32", "32", "--eye", "0", "0", "4", "--target", "0", "0", "8", whiteSquare(), "d.png"});
  EXPECT_EQ(away.exitCode, 4);
  EXPECT_NE(away.err.find("leave out --eye, --target or --fov to frame the model"), std::string::npos) << away.err;
}

TEST_F(RenderDefaults, EyeInsideTheModelIsNotUsed) {
  // A Collada box around its own camera.
  writeFile(file("room.dae"), R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<library_cameras><camera id="cam"><optics><technique_common><perspective><yfov>45</yfov><aspect_ratio>1.33</aspect_ratio><znear>0.1</znear><zfar>100</zfar></perspective></technique_common></optics></camera></library_cameras>
<library_geometries><geometry id="box"><mesh>
<source id="p"><float_array id="pa" count="24">-5 -5 -5 5 -5 -5 5 5 -5 -5 5 -5 -5 -5 5 5 -5 5 5 5 5 -5 5 5</float_array>
<technique_common><accessor source="#pa" count="8" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
<triangles count="12"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2 0 2 3 4 6 5 4 7 6 0 4 5 0 5 1 3 2 6 3 6 7 0 3 7 0 7 4 1 5 6 1 6 2</p></triangles>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="s">
<node id="c"><matrix>1 0 0 0 0 1 0 0 0 0 1 2 0 0 0 1</matrix><instance_camera url="#cam"/></node>
<node id="b"><instance_geometry url="#box"/></node>
</visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)");
  const ProgramRun r = render({"-s", "48", "36", file("room.dae"), "a.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("has its eye inside the model: the model is framed automatically"), std::string::npos) << r.err;
  EXPECT_EQ(render({"-s", "48", "36", "--camera", "model", file("room.dae"), "b.png"}).exitCode, 0);
}

}  // namespace

namespace {

class RenderUpAxis : public RenderRun {
 protected:
  Coverage shape(const std::string& path, std::vector<std::string> extra, std::string* err) {
    // Two-sided: the winding of the fixtures is no matter here.
    std::vector<std::string> args{"-s", "64", "64", "--two-sided"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {path, "up.png"});
    const ProgramRun r = render(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    *err = r.err;
    return coverageOf(readPng(file("up.png")));
  }
};

// A box 1 wide and deep and 4 long along `axis` of the file, from 0 to 4
// (or from -4 to 0 with a minus axis), as an OBJ file.
std::string postObj(char axis, bool negative) {
  std::string out;
  for (int i = 0; i < 8; ++i) {
    float v[3] = {(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, 0};
    const int a = axis - 'x';
    const float along = (i & 4) ? 4.0f : 0.0f;
    v[2] = v[a];
    v[a] = negative ? -along : along;
    out += "v " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
  }
  out += "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
  return out;
}

TEST_F(RenderUpAxis, ModelsThatDoNotSayStandOnTheirGround) {
  struct Case {
    char axis;
    bool negative;
    const char* said;  // the line about the guess, or null for none
  };
  const Case cases[] = {
      {'y', false, nullptr},
      {'z', false, "'post.obj' does not say which way is up: z is taken as up, as it stands on the plane z = 0"},
      {'z', true, "-z is taken as up, as it stands on the plane z = 0"},
      {'x', false, "x is taken as up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.axis) + (c.negative ? " down" : " up"));
    writeFile(file("post.obj"), postObj(c.axis, c.negative));
    std::string err;
    const Coverage standing = shape("post.obj", {}, &err);
    EXPECT_GT(standing.boxHeight(), 2 * standing.boxWidth()) << "the post stands";
    if (c.said == nullptr) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(c.said), std::string::npos) << err;
      EXPECT_NE(err.find("(--up-axis y keeps the file's axes)"), std::string::npos) << err;
      // Asked for, the file's axes stay: the post lies.
      const Coverage asked = shape("post.obj", {"--up-axis", "y"}, &err);
      EXPECT_LT(asked.boxHeight(), asked.boxWidth());
      EXPECT_EQ(err, "");
    }
  }
  // Standing on neither side, or on two, the file's axes stay.
  writeFile(file("cube.obj"), "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv 0 0 1\nf 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\n");
  std::string err;
  shape("cube.obj", {}, &err);
  EXPECT_EQ(err, "");
}

TEST_F(RenderUpAxis, ZUpFormatsAndRealModelsStandUp) {
  // An STL post centred on the origin: the format's usual z up.
  std::string stl = "solid post\n";
  const float h = 2, w = 0.5f;
  const float q[6][4][3] = {
      {{-w, -w, -h}, {w, -w, -h}, {w, w, -h}, {-w, w, -h}}, {{-w, -w, h}, {w, -w, h}, {w, w, h}, {-w, w, h}},
      {{-w, -w, -h}, {w, -w, -h}, {w, -w, h}, {-w, -w, h}}, {{-w, w, -h}, {w, w, -h}, {w, w, h}, {-w, w, h}},
      {{-w, -w, -h}, {-w, w, -h}, {-w, w, h}, {-w, -w, h}}, {{w, -w, -h}, {w, w, -h}, {w, w, h}, {w, -w, h}}};
  const int halves[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (const auto& f : q)
    for (const auto& tri : halves) {
      stl += "facet normal 0 0 0\nouter loop\n";
      for (int k = 0; k < 3; ++k)
        stl += "vertex " + std::to_string(f[tri[k]][0]) + " " + std::to_string(f[tri[k]][1]) + " " +
               std::to_string(f[tri[k]][2]) + "\n";
      stl += "endloop\nendfacet\n";
    }
  stl += "endsolid post\n";
  writeFile(file("post.stl"), stl);
  std::string err;
  const Coverage post = shape("post.stl", {}, &err);
  EXPECT_GT(post.boxHeight(), 2 * post.boxWidth());
  EXPECT_NE(err.find("z is taken as up, as the usual axis of the format"), std::string::npos) << err;
  // Wuson, the four-legged toy, stands in every format: seen from its
  // side, longer than tall.
  for (const char* name : {"AC/Wuson.ac", "DXF/wuson.dxf", "SMD/WusonSMD.smd", "X/Testwuson.X", "OFF/Wuson.off"}) {
    SCOPED_TRACE(name);
    const Coverage c = shape(model(name), {"--eye", "12", "0.75", "0"}, &err);
    EXPECT_GT(c.boxWidth(), 1.5 * c.boxHeight());
  }
}

TEST_F(RenderUpAxis, ModelimportKeepsTheFileAxes) {
  writeFile(file("post.obj"), postObj('z', false));
  const ProgramRun r = run(MODELIMPORT_PATH, {"post.obj", "post.pac"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace

namespace {

// A 2 x 2 image of one colour in the simple formats, written byte by byte.
std::string tga(uint8_t r, uint8_t g, uint8_t b) {
  std::string out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
  for (int i = 0; i < 4; ++i) out += {char(b), char(g), char(r)};
  return out;
}
std::string bmp(uint8_t r, uint8_t g, uint8_t b) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  std::string out = "BM" + u32(14 + 40 + 16) + u32(0) + u32(54);
  out += u32(40) + u32(2) + u32(2) + std::string{1, 0, 24, 0} + u32(0) + u32(16) + u32(2835) + u32(2835) + u32(0) + u32(0);
  for (int row = 0; row < 2; ++row) out += std::string{char(b), char(g), char(r), char(b), char(g), char(r), 0, 0};
  return out;
}
std::string ppm(uint8_t r, uint8_t g, uint8_t b) {
  std::string out = "P6\n2 2\n255\n";
  for (int i = 0; i < 4; ++i) out += {char(r), char(g), char(b)};
  return out;
}

class RenderTextures : public RenderRun {
 protected:
  // A square textured over its whole face with the file the material names.
  ProgramRun square(const std::string& named, const std::string& stored, const std::string& bytes) {
    writeFile(file("t.obj"),
              "mtllib t.mtl\nusemtl t\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
              "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n");
    writeFile(file("t.mtl"), "newmtl t\nKd 1 1 1\nmap_Kd " + named + "\n");
    if (!stored.empty()) writeFile(file(stored), bytes);
    return render({"-s", "32", "32", "--eye", "0", "0", "4", "--ambient", "0", "-l", "0", "0", "-1", file("t.obj"), "t.png"});
  }
};

TEST_F(RenderTextures, CommonFormatsAndNamesOfAnotherCase) {
  struct Case {
    const char* named;
    const char* stored;
    std::string bytes;
  };
  const Case cases[] = {
      {"red.tga", "red.tga", tga(255, 0, 0)},
      {"red.bmp", "red.bmp", bmp(255, 0, 0)},
      {"red.ppm", "red.ppm", ppm(255, 0, 0)},
      {"RED.TGA", "red.tga", tga(255, 0, 0)},                          // the name in another case
      {"C:\\Models\\Maps\\Red.tga", "red.tga", tga(255, 0, 0)},       // a path of another machine
      {"red.tg", "red.tga", tga(255, 0, 0)},                           // a name cut short
      {"gone.png\"\"red.tga", "red.tga", tga(255, 0, 0)},                // X3D's alternatives
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    std::filesystem::remove(file("red.tga"));
    const ProgramRun r = square(c.named, c.stored, c.bytes);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Picture p = readPng(file("t.png"));
    const uint8_t* m = p.at(16, 16);
    EXPECT_GE(m[0], 250);
    EXPECT_LE(m[1], 4);
    EXPECT_LE(m[2], 4);
  }
}

TEST_F(RenderTextures, OneWarningPerTextureLeftOutSayingWhy) {
  const ProgramRun missing = square("gone.tga", "", "");
  ASSERT_EQ(missing.exitCode, 0);
  EXPECT_EQ(missing.err, "tavelle-render: WARNING texture 'gone.tga' left out: no such file next to the model\n");
  const ProgramRun bad = square("bad.tga", "bad.tga", "not an image");
  ASSERT_EQ(bad.exitCode, 0);
  EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
  EXPECT_NE(bad.err.find("WARNING texture 'bad.tga' left out: "), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("is no image format known here"), std::string::npos) << bad.err;
  // The MD5 cube's material names a texture of no name.
  const ProgramRun md5 = render({"-s", "32", "24", model("MD5/SimpleCube.md5mesh"), "md5.png"});
  ASSERT_EQ(md5.exitCode, 0) << md5.err;
  EXPECT_EQ(md5.err, "tavelle-render: WARNING 1 material(s) name a texture without a file name: left out\n");
}

TEST_F(RenderTextures, EmbeddedAndTransformedTexturesShow) {
  // The Half-Life model's skins are embedded as raw texels; glTF's
  // KHR_texture_transform moves the texture on its test model; LightWave's
  // spherical mapping has no texture coordinates in the file.
  for (const char* name : {"MDL/MDL (HL1)/man.mdl", "glTF2/textureTransform/TextureTransformTest.gltf",
                           "LWO/LWO2/MappingModes/earth_spherical_y.lwo"}) {
    SCOPED_TRACE(name);
    ProgramRun r = render({"-s", "64", "48", model(name), "with.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("WARNING texture"), std::string::npos) << r.err;
    r = render({"-s", "64", "48", "--no-textures", model(name), "without.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Picture with = readPng(file("with.png")), without = readPng(file("without.png"));
    ASSERT_EQ(with.rgba.size(), without.rgba.size());
    size_t differ = 0;
    for (size_t i = 0; i < with.rgba.size(); i += 4) differ += std::abs(with.rgba[i] - without.rgba[i]) > 16;
    EXPECT_GT(differ, with.rgba.size() / 4 / 50) << "the texture changes the picture";
  }
}

}  // namespace
