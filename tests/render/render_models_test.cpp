// tavelle-render on a curated set of real models across formats, each
// checked for what its picture must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/render/render_support.h"

namespace {

constexpr const char* kWidth = "96";
constexpr const char* kHeight = "72";

struct Curated {
  const char* file;
  const char* why;
  double minCoverage;     // share of the frame the model must cover
  int minColourful;       // opaque pixels of strong colour (textures, vertex colours), 0: not checked
  bool standsUp;          // its picture is taller than wide once the up axis is honoured
  const char* warning;    // a warning it must give, or null
  bool headLight = false; // lit from the eye as well, so that dark textures show their colours
};

const Curated kCurated[] = {
    {"glTF2/BoxTextured-glTF/BoxTextured.gltf", "glTF 2 with a PNG texture", 0.2, 1000, false, nullptr},
    {"glTF/CesiumMilkTruck/CesiumMilkTruck.gltf", "glTF 1 with a PNG texture", 0.15, 100, false, nullptr, true},
    {"MS3D/jeep1.ms3d", "Milkshape with a JPEG texture", 0.08, 30, false, nullptr, true},
    {"X/kwxport_test_cubewithvcolors.x", "DirectX with vertex colours over its TGA textures", 0.2, 1500, false,
     "left out where the model gives vertex colours, which are drawn instead"},
    {"COB/dwarf.cob", "trueSpace, z up, its textures missing", 0.1, 0, true, "texture 'dwarf.jpg' left out"},
    {"3MF/box.3mf", "3MF, z up, hard edges", 0.05, 0, true, nullptr},
    {"BLEND/BlenderDefault_271.blend", "Blender with its own camera and a highlight", 0.03, 0, false, nullptr},
    {"glTF2/cameras/Cameras.gltf", "glTF 2 with its own camera", 0.03, 0, false, nullptr},
    {"OFF/Wuson.off", "OFF with inward normals", 0.05, 0, false, "normals face away"},
    {"STL/Spider_ascii.stl", "ASCII STL with inward normals", 0.05, 0, false, "normals face away"},
    {"OBJ/spider.obj", "OBJ with a material library and JPEG textures", 0.04, 0, false, nullptr},
    {"FBX/phong_cube.fbx", "FBX with a phong material", 0.1, 0, false, nullptr},
    {"PLY/cube.ply", "PLY", 0.1, 0, false, nullptr},
    {"Collada/duck.dae", "Collada with a TGA texture: a yellow duck", 0.04, 300, false, nullptr},
    {"3DS/test1.3ds", "3DS naming its JPEG texture in capitals", 0.1, 300, false, nullptr},
    {"MDL/MDL (HL1)/man.mdl", "Half-Life model with palette skins", 0.02, 100, false, nullptr},
};

class RenderModels : public RenderRun {
 protected:
  Picture renderModel(const std::string& name, std::vector<std::string> extra = {}, std::string* err = nullptr,
                      const std::string& out = "pic.png") {
    std::vector<std::string> args{"-s", kWidth, kHeight};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(model(name));
    args.push_back(out);
    const ProgramRun r = render(args);
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    if (err != nullptr) *err = r.err;
    return readPng(file(out));
  }
  double meanLight(const Picture& p) {
    double sum = 0;
    int n = 0;
    for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
      if (p.rgba[i + 3] == 255) sum += p.rgba[i] + p.rgba[i + 1] + p.rgba[i + 2], ++n;
    return n > 0 ? sum / n : 0;
  }
};

TEST_F(RenderModels, EachCuratedModelShowsWhatItMust) {
  ASSERT_TRUE(std::filesystem::is_directory(ASSIMP_MODELS)) << "install assimp-testmodels (tools/setup.sh)";
  for (const Curated& c : kCurated) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.why);
    std::string err;
    std::vector<std::string> lights;
    if (c.headLight) lights = {"-l", "0", "0", "-1", "-l", "1", "1", "-1"};
    const Picture p = renderModel(c.file, lights, &err);
    ASSERT_EQ(p.width, 96);
    ASSERT_EQ(p.height, 72);
    const Coverage cov = coverageOf(p);
    EXPECT_GE(cov.share, c.minCoverage);
    EXPECT_LT(cov.share, 0.98) << "the model fits the frame";
    if (c.minColourful > 0) {
      EXPECT_GE(colourfulPixels(p, 25), c.minColourful);
    }
    if (c.standsUp) {
      EXPECT_GT(cov.boxHeight(), cov.boxWidth() * 5 / 4);
    }
    if (c.warning != nullptr) {
      EXPECT_NE(err.find(c.warning), std::string::npos) << err;
    } else {
      EXPECT_EQ(err.find("WARNING"), std::string::npos) << err;
    }
  }
}

TEST_F(RenderModels, TexturesGiveTheirOwnColoursNotTheMaterials) {
  // The box's material is white: only its texture (the blue and green logo) brings colour.
  const Picture p = renderModel("glTF2/BoxTextured-glTF/BoxTextured.gltf");
  int blue = 0, green = 0;
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
    const int r = p.rgba[i], g = p.rgba[i + 1], b = p.rgba[i + 2];
    blue += b > r + 40 && b > g;
    green += g > r + 20 && g > b;
  }
  EXPECT_GT(blue, 100);
  EXPECT_GT(green, 30);
  // The vertex colours of the cube are red and green.
  const Picture cube = renderModel("X/kwxport_test_cubewithvcolors.x");
  int red = 0;
  green = 0;
  for (size_t i = 0; i + 3 < cube.rgba.size(); i += 4) {
    red += cube.rgba[i] > 200 && cube.rgba[i + 1] < 80;
    green += cube.rgba[i + 1] > 200 && cube.rgba[i] < 80;
  }
  EXPECT_GT(red, 100);
  EXPECT_GT(green, 20);
}

TEST_F(RenderModels, FullyTransparentModelWarnsAndOpaqueShowsIt) {
  std::string err;
  const Picture p = renderModel("Collada/teapots.DAE", {}, &err);
  EXPECT_NE(err.find("WARNING every material of"), std::string::npos) << err;
  EXPECT_NE(err.find("is fully transparent"), std::string::npos) << err;
  const Picture opaque = renderModel("Collada/teapots.DAE", {"--opaque"}, &err);
  EXPECT_GT(coverageOf(opaque).share, 0.1);
  // The opacity is honoured: the two plain teapots vanish. The third is
  // textured, and its opaque texels cover it whatever the material says.
  EXPECT_LT(coverageOf(p).share, coverageOf(opaque).share * 0.6);
}

// The share of the opaque pixels that the three commonest colours hold: near
// 1 when each face of a box seen from a corner is one plane of one colour.
double shareOfThreeCommonest(const Picture& p) {
  std::map<uint32_t, int> colours;
  int opaque = 0;
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4)
    if (p.rgba[i + 3] == 255) ++colours[p.rgba[i] << 16 | p.rgba[i + 1] << 8 | p.rgba[i + 2]], ++opaque;
  std::vector<int> counts;
  for (const auto& [colour, n] : colours) counts.push_back(n);
  std::sort(counts.rbegin(), counts.rend());
  int top = 0;
  for (size_t i = 0; i < counts.size() && i < 3; ++i) top += counts[i];
  return opaque > 0 ? double(top) / opaque : 0;
}

TEST_F(RenderModels, HardEdgesStayHardUnderTheCreaseAngle) {
  // Each face of a box with made normals is one plane of one colour (only
  // pixels on the seams mix two). With a crease angle beyond 90 degrees the
  // normals are averaged across the edges and the faces shade smoothly.
  EXPECT_GT(shareOfThreeCommonest(renderModel("3MF/box.3mf")), 0.8);
  EXPECT_LT(shareOfThreeCommonest(renderModel("3MF/box.3mf", {"--crease", "180"})), 0.5);
}

TEST_F(RenderModels, FlatShadingLightsEachFacetAsItsPlane) {
  // One cube twice: its corners' normals smooth (pointing out of the
  // corner), and each face's own. --flat lights both as their planes: the
  // same picture, each face one colour; shaded smoothly they differ.
  const std::string corners = "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n";
  std::string smooth = corners, faces = corners;
  for (const char* n : {"-1 -1 -1", "1 -1 -1", "1 1 -1", "-1 1 -1", "-1 -1 1", "1 -1 1", "1 1 1", "-1 1 1"})
    smooth += std::string("vn ") + n + "\n";
  const struct {
    int v[4];
    const char* normal;
  } sides[] = {{{1, 4, 3, 2}, "0 0 -1"}, {{5, 6, 7, 8}, "0 0 1"}, {{1, 2, 6, 5}, "0 -1 0"},
               {{4, 8, 7, 3}, "0 1 0"},  {{1, 5, 8, 4}, "-1 0 0"}, {{2, 3, 7, 6}, "1 0 0"}};
  int k = 0;
  for (const auto& side : sides) {
    faces += std::string("vn ") + side.normal + "\n";
    ++k;
    smooth += "f";
    faces += "f";
    for (int v : side.v) {
      smooth += " " + std::to_string(v) + "//" + std::to_string(v);
      faces += " " + std::to_string(v) + "//" + std::to_string(k);
    }
    smooth += "\n";
    faces += "\n";
  }
  writeFile(file("smooth.obj"), smooth);
  writeFile(file("faces.obj"), faces);
  const std::vector<std::string> view = {"--eye", "3", "2.5", "4", "--target", "0", "0", "0"};
  auto picture = [&](const char* name, bool flat) {
    std::vector<std::string> args{"-s", kWidth, kHeight};
    args.insert(args.end(), view.begin(), view.end());
    if (flat) args.push_back("--flat");
    args.push_back(file(name));
    args.push_back(file("pic.png"));
    const ProgramRun r = render(args);
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    return readPng(file("pic.png"));
  };
  const Picture flatSmooth = picture("smooth.obj", true);
  EXPECT_TRUE(flatSmooth.rgba == picture("faces.obj", true).rgba);
  EXPECT_GT(shareOfThreeCommonest(flatSmooth), 0.8);
  EXPECT_FALSE(picture("smooth.obj", false).rgba == flatSmooth.rgba);
  // Blender's default cube, whose corners are smooth, likewise.
  EXPECT_GT(shareOfThreeCommonest(renderModel("BLEND/BlenderDefault_271.blend", {"--flat"})), 0.8);
}

TEST_F(RenderModels, UpAxisFromTheFileOrTheOption) {
  // trueSpace files are z up: the dwarf stands. Taken as y up (the
  // importer's own convention) it lies on its back, seen from its feet.
  auto aspect = [](const Coverage& c) { return double(c.boxHeight()) / c.boxWidth(); };
  const double standing = aspect(coverageOf(renderModel("COB/dwarf.cob")));
  const double lying = aspect(coverageOf(renderModel("COB/dwarf.cob", {"--up-axis", "y"})));
  const double onItsSide = aspect(coverageOf(renderModel("COB/dwarf.cob", {"--up-axis", "x"})));
  EXPECT_GT(standing, 1.5);
  EXPECT_LT(lying, standing / 1.2);
  EXPECT_LT(onItsSide, 1.0);
}

TEST_F(RenderModels, StoredCameraIsUsedUnlessAskedNot) {
  const Picture own = renderModel("glTF2/cameras/Cameras.gltf");
  const Picture placed = renderModel("glTF2/cameras/Cameras.gltf", {"--camera", "auto"});
  EXPECT_NE(own.rgba, placed.rgba);
  // The file's camera looks straight at the square from (0.5, 0.5, 3):
  // its middle lies near the middle of the frame.
  const Coverage c = coverageOf(own);
  EXPECT_NEAR((c.x0 + c.x1) / 2.0, 48, 12);
}

TEST_F(RenderModels, TwoSidedLightsInwardNormals) {
  // Wuson's normals point inwards: lit from both sides unless asked not.
  std::string err;
  const double inward = meanLight(renderModel("OFF/Wuson.off", {"--one-sided"}, &err));
  EXPECT_NE(err.find("(inward normals?): --two-sided lights them from the other side"), std::string::npos) << err;
  const double chosen = meanLight(renderModel("OFF/Wuson.off", {}, &err));
  EXPECT_NE(err.find("(inward normals?): lit from both sides (--one-sided turns this off)"), std::string::npos) << err;
  const double twoSided = meanLight(renderModel("OFF/Wuson.off", {"--two-sided"}, &err));
  EXPECT_GT(twoSided, inward * 1.5);
  EXPECT_EQ(chosen, twoSided);
  EXPECT_EQ(err.find("WARNING"), std::string::npos) << err;
  // Outward normals are left alone.
  renderModel("PLY/cube.ply", {}, &err);
  EXPECT_EQ(err, "");
}

TEST_F(RenderModels, LightsFromTheCommandLineOrTheModel) {
  const std::string cube = "PLY/cube.ply";
  const double one = meanLight(renderModel(cube, {"-l", "1", "1", "-1"}));
  const double two = meanLight(renderModel(cube, {"-l", "1", "1", "-1", "-l", "-1", "0", "-1"}));
  const double red = meanLight(renderModel(cube, {"-l", "1", "1", "-1", "255", "0", "0"}));
  EXPECT_GT(two, one * 1.1) << "a second light adds to the first";
  EXPECT_LT(red, one) << "a red light lights less than a white one";
  std::string err;
  const Picture own = renderModel("Collada/lights.dae", {"--model-lights", "--two-sided"}, &err);
  EXPECT_EQ(err, "");
  EXPECT_NE(own.rgba, renderModel("Collada/lights.dae", {"--two-sided"}).rgba);
  renderModel(cube, {"--model-lights"}, &err);
  EXPECT_NE(err.find("holds no lights; the default lights are used"), std::string::npos) << err;
}

TEST_F(RenderModels, TurntableWritesNumberedFramesAroundTheModel) {
  const ProgramRun r = render({"-s", "48", "36", "--frames", "3", model("COB/dwarf.cob"), "turn.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<Picture> frames;
  for (const char* name : {"turn_0000.png", "turn_0001.png", "turn_0002.png"}) {
    frames.push_back(readPng(file(name)));
    ASSERT_EQ(frames.back().width, 48) << name;
    EXPECT_GT(coverageOf(frames.back()).share, 0.05) << name;
  }
  EXPECT_NE(frames[0].rgba, frames[1].rgba);
  EXPECT_NE(frames[1].rgba, frames[2].rgba);
  EXPECT_FALSE(std::filesystem::exists(file("turn.png")));
  // The first frame is the single picture's view.
  const Picture single = renderModel("COB/dwarf.cob", {"-s", "48", "36"});
  EXPECT_EQ(single.rgba, frames[0].rgba);
}

}  // namespace
