// The scan loop in slabs on several threads gives, byte for byte, the
// picture and the progress lines of one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "examples/scene_writer.h"
#include "image/kex_image.h"
#include "polyscan/band.h"
#include "polyscan/slabs.h"
#include "shading/passive_edge.h"
#include "polyscan/render_api.h"
#include "tests/runtime/test_support.h"

namespace {
using namespace scene_writer;

constexpr int16_t kFilterTypes[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr int32_t kThreadCounts[] = {2, 3, 7, 16};

std::vector<uint8_t> render(const std::string& path, int16_t filterType, int32_t threads, int32_t w = 96,
                            int32_t h = 72, const char* progress = nullptr) {
  SceneInput scene;
  scene.path = path.c_str();
  RenderOptions o;
  o.width = w;
  o.height = h;
  o.filterType = filterType;
  o.threads = threads;
  o.progressText = progress;
  std::vector<uint8_t> rgba;
  renderToRows(scene, o, &rgba);
  return rgba;
}

void expectEveryThreadCountMatches(const std::string& path, int32_t w = 96, int32_t h = 72) {
  for (int16_t type : kFilterTypes) {
    SCOPED_TRACE(testing::Message() << "filter type " << type);
    const std::vector<uint8_t> one = render(path, type, 1, w, h);
    for (int32_t n : kThreadCounts) EXPECT_EQ(render(path, type, n, w, h), one) << n << " threads";
  }
}

class Slabs : public testing::Test {
 protected:
  void SetUp() override { setenv("STBLPATH", EXAMPLES_DIR, 1); }
  void TearDown() override { unsetenv("STBLPATH"); }
  TempDir dir_;
};

TEST_F(Slabs, EveryExampleAtEveryFilterType) {
  for (const char* file : {"flat_depth.pac", "gouraud.pac", "phong.pac", "cinterp.pac", "textured.pac",
                           "shadow.pac", "transparency.pac", "showcase.pac", "tiny_glass.pac"}) {
    SCOPED_TRACE(file);
    expectEveryThreadCountMatches(std::string(EXAMPLES_DIR) + "/" + file);
  }
}

// Triangles and quads of flat, gouraud and cinterp surfaces at random, some
// translucent, small ones and ones across many slabs.
std::vector<ListPlan> randomSoup(unsigned seed, int n, float side) {
  std::mt19937 g(seed);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(g); };
  auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(g); };
  ListPlan l{{}, {}, 7};
  for (int i = 0; i < 9; ++i) {
    const int id = i % 3 == 0 ? kFlat : i % 3 == 1 ? kGouraud : kCInterp;
    const auto alpha = static_cast<uint8_t>(i >= 6 ? pick(40, 220) : 255);
    l.surfaces.push_back({id, {static_cast<uint8_t>(pick(30, 255)), static_cast<uint8_t>(pick(30, 255)),
                               static_cast<uint8_t>(pick(30, 255)), alpha}});
  }
  for (int i = 0; i < n; ++i) {
    const float cx = uni(-1, 1), cy = uni(-1, 1);
    Poly p{{}, static_cast<int16_t>(pick(0, 8))};
    const int verts = pick(0, 3) == 0 ? 4 : 3;
    for (int k = 0; k < verts; ++k) {
      V v{std::clamp(cx + side * uni(-1, 1), -1.0f, 1.0f), std::clamp(cy + side * uni(-1, 1), -1.0f, 1.0f),
          uni(0.05f, 0.95f)};
      for (float& f : v.f) f = uni(0, 256);
      p.verts.push_back(v);
    }
    l.polys.push_back(p);
  }
  return {l};
}

TEST_F(Slabs, RandomScenesAtEveryFilterType) {
  const struct {
    unsigned seed;
    int polys;
    float side;
  } cases[] = {{1, 300, 0.08f}, {2, 40, 0.9f}, {3, 150, 0.3f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    const std::string path = dir_.file("soup.pac");
    ASSERT_TRUE(writeScene(path, randomSoup(c.seed, c.polys, c.side)));
    expectEveryThreadCountMatches(path, 80, 61);
  }
}

// Rasters taller than the Y-sort list's buckets put several lines into one
// bucket, whose entries keep their filing order whatever their lines: every
// slab still starts with one thread's edges, and prints its messages.
TEST_F(Slabs, TallRastersShareBuckets) {
  const std::string path = dir_.file("soup.pac");
  ASSERT_TRUE(writeScene(path, randomSoup(4, 400, 0.05f)));
  for (int16_t type : {int16_t{1}, int16_t{2}, int16_t{4}, int16_t{7}}) {
    SCOPED_TRACE(testing::Message() << "filter type " << type);
    std::string oneLog;
    std::vector<uint8_t> one;
    {
      CapturedMessages log;
      one = render(path, type, 1, 8, 2100);
      oneLog = log.text();
    }
    for (int32_t n : {2, 3, 16}) {
      CapturedMessages log;
      EXPECT_EQ(render(path, type, n, 8, 2100), one) << n << " threads";
      EXPECT_EQ(log.text(), oneLog) << n << " threads";
    }
  }
}

// The active edges of the rows a frame pairs: each edge as x, polygon,
// flags and every current value and step (edges already ended left out:
// a slab need not carry those that ended above its rows).
struct EdgeLog {
  std::mutex lock;
  std::map<int32_t, std::vector<std::vector<int32_t>>> serial;
  std::map<std::pair<int32_t, int32_t>, std::vector<std::vector<int32_t>>> slabs;

  static void take(int32_t slab, int32_t row, const Band* active, void* arg) {
    std::vector<std::vector<int32_t>> edges;
    for (int32_t i = 0; i < active->count; ++i) {
      const ActiveEdge& e = active->edges[i];
      if (e.flags & ET_ENDED) continue;
      const PEN* pen = e.pen;
      std::vector<int32_t> one{e.x, e.id, e.flags, e.xStep, e.yBottom};
      for (int k = 0; k < pen->numVars; ++k) {
        one.push_back(edgeValue(e, k, row));
        one.push_back(penStep(pen)[k]);
      }
      edges.push_back(std::move(one));
    }
    auto* log = static_cast<EdgeLog*>(arg);
    std::lock_guard<std::mutex> hold(log->lock);
    if (slab < 0) {
      log->serial[row] = std::move(edges);
    } else {
      log->slabs[{slab, row}] = std::move(edges);
    }
  }
};

// Every slab starts on its first row, and goes on, with exactly the edges
// one thread has there, in the same order, with the same values.
TEST_F(Slabs, EverySlabStartsWithOneThreadsEdges) {
  const std::string tall = dir_.file("soup.pac");
  ASSERT_TRUE(writeScene(tall, randomSoup(4, 400, 0.05f)));
  const struct {
    std::string path;
    int32_t w, h;
    int16_t type;
  } cases[] = {{tall, 8, 2100, 1}, {tall, 8, 2100, 4}, {std::string(EXAMPLES_DIR) + "/showcase.pac", 96, 72, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", filter type " << c.type);
    EdgeLog log;
    watchRowEdges(EdgeLog::take, &log);
    render(c.path, c.type, 1, c.w, c.h);
    for (int32_t n : {3, 16}) render(c.path, c.type, n, c.w, c.h);
    watchRowEdges(nullptr, nullptr);
    size_t rows = 0, edges = 0;
    for (const auto& [key, got] : log.slabs) {
      const auto one = log.serial.find(key.second);
      ASSERT_NE(one, log.serial.end());
      EXPECT_EQ(got, one->second) << "slab " << key.first << ", row " << key.second;
      ++rows;
      edges += got.size();
    }
    EXPECT_GT(rows, log.serial.size());
    EXPECT_GT(edges, rows);
  }
}

// Output rows [first, first + count) of the picture alone, and what the scan loop did.
std::vector<uint8_t> renderRows(const std::string& path, int16_t filterType, int32_t threads, int32_t w, int32_t h,
                                int32_t first, int32_t count, ScanWork* work = nullptr) {
  SceneInput scene;
  scene.path = path.c_str();
  RenderOptions o;
  o.width = w;
  o.height = h;
  o.filterType = filterType;
  o.threads = threads;
  o.firstRow = first;
  o.rowCount = count;
  o.work = work;
  std::vector<uint8_t> rgba;
  renderToRows(scene, o, &rgba);
  return rgba;
}

// A row range gives exactly those rows of the whole picture, on any number
// of threads: the first and last rows, single rows, rows whose vertical
// filters share internal rows with the rows around them, and rows of
// Y-sort buckets of several lines.
TEST_F(Slabs, RowRangesAreThoseRowsOfTheWholePicture) {
  const std::string soup = dir_.file("soup.pac"), tall = dir_.file("tall.pac");
  ASSERT_TRUE(writeScene(soup, randomSoup(1, 300, 0.08f)));
  ASSERT_TRUE(writeScene(tall, randomSoup(4, 400, 0.05f)));
  const struct {
    std::string path;
    int32_t w, h;
    std::vector<int16_t> types;
  } scenes[] = {{std::string(EXAMPLES_DIR) + "/showcase.pac", 96, 72, {std::begin(kFilterTypes), std::end(kFilterTypes)}},
                {soup, 80, 61, {std::begin(kFilterTypes), std::end(kFilterTypes)}},
                {tall, 8, 2100, {1, 2, 4}}};
  for (const auto& sc : scenes) {
    for (int16_t type : sc.types) {
      SCOPED_TRACE(testing::Message() << sc.path << " at " << sc.w << " x " << sc.h << ", filter type " << type);
      const std::vector<uint8_t> whole = render(sc.path, type, 1, sc.w, sc.h);
      const size_t rowBytes = size_t(sc.w) * 4;
      const int32_t h = sc.h;
      const std::pair<int32_t, int32_t> ranges[] = {{0, 1},      {h - 1, 1},         {0, h - 1}, {1, h - 1},
                                                    {h / 3, 9},  {h / 2, h - h / 2}, {17, 1}};
      for (const auto& [first, count] : ranges) {
        for (int32_t n : {1, 3, 16}) {
          const std::vector<uint8_t> part = renderRows(sc.path, type, n, sc.w, sc.h, first, count);
          const std::vector<uint8_t> want(whole.begin() + static_cast<std::ptrdiff_t>(size_t(first) * rowBytes),
                                          whole.begin() + static_cast<std::ptrdiff_t>(size_t(first + count) * rowBytes));
          EXPECT_TRUE(part == want) << "rows " << first << " + " << count << " on " << n << " threads";
        }
      }
    }
  }
}

// A row range of an eighth of the picture pairs only its own rows (and the
// internal rows its vertical filter shares with its neighbours) and steps
// about an eighth of the edges: its work is its share of the frame's.
TEST_F(Slabs, ARowRangeDoesItsShareOfTheWork) {
  const std::string path = dir_.file("soup.pac");
  ASSERT_TRUE(writeScene(path, randomSoup(4, 400, 0.05f)));
  constexpr int32_t kW = 160, kH = 200, kParts = 8;
  const struct {
    int16_t type;
    int32_t rowsPerLine, extraRows;
  } kinds[] = {{1, 1, 0}, {2, 2, 1}, {4, 4, 3}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(testing::Message() << "filter type " << k.type);
    ScanWork frame;
    renderRows(path, k.type, 1, kW, kH, 0, 0, &frame);
    EXPECT_EQ(frame.rowsPaired, k.rowsPerLine * kH + k.extraRows);
    ASSERT_GT(frame.edgeLines, 10 * frame.rowsPaired) << "the scene keeps many edges active";
    int64_t edgeLines = 0;
    for (int32_t i = 0; i < kParts; ++i) {
      const int32_t first = kH * i / kParts, count = kH * (i + 1) / kParts - first;
      ScanWork part;
      renderRows(path, k.type, 1, kW, kH, first, count, &part);
      EXPECT_EQ(part.rowsPaired, k.rowsPerLine * count + k.extraRows) << "part " << i;
      EXPECT_LE(part.edgeLines, frame.edgeLines * (1.0 / kParts + 0.1)) << "part " << i;
      edgeLines += part.edgeLines;
    }
    EXPECT_LE(edgeLines, frame.edgeLines * 1.15);
  }
}

TEST_F(Slabs, ARowRangeOutsideThePictureIsRefused) {
  const std::string path = std::string(EXAMPLES_DIR) + "/showcase.pac";
  EXPECT_EXIT(renderRows(path, 2, 1, 40, 30, 25, 6), testing::ExitedWithCode(90),
              "rows 25 to 30 are not rows of a picture of 30 rows");
  EXPECT_EXIT(renderRows(path, 2, 1, 40, 30, -1, 2), testing::ExitedWithCode(90), "not rows of a picture");
}

TEST_F(Slabs, MoreThreadsThanRows) {
  const std::string path = std::string(EXAMPLES_DIR) + "/showcase.pac";
  for (int32_t rows : {1, 2, 5}) {
    SCOPED_TRACE(rows);
    expectEveryThreadCountMatches(path, 40, rows);
  }
}

// A soup over the picture and a polyline left open, whose edges all run
// upwards: every row it crosses reports an edge without a partner. In front
// of it all a shadow face names a light the scene has not got, which a
// frame reports once.
std::vector<ListPlan> unpairedEdgeScene() {
  std::vector<ListPlan> lists = randomSoup(5, 120, 0.2f);
  ListPlan open{{{kFlat, {200, 40, 40, 255}}}, {}, 6};
  open.polys.push_back({{{-0.5f, -0.9f, 0.3f}, {0.5f, -0.3f, 0.3f}, {-0.5f, 0.3f, 0.3f}, {0.5f, 0.9f, 0.3f}}, 0, true});
  lists.push_back(open);
  // Lower down, one more whose shader id names no shader: the message of
  // building its shader belongs to the row it enters on.
  ListPlan noShader{{{0, {90, 90, 90, 255}}}, {}, 6};
  noShader.polys.push_back({{{0.6f, -0.9f, 0.3f}, {0.7f, -0.7f, 0.3f}, {0.6f, -0.5f, 0.3f}, {0.7f, -0.3f, 0.3f}}, 0, true});
  lists.push_back(noShader);
  ListPlan face{{{kShadow, {40, 40, 40, 128}, 0, 5}}, {}, 6, PL_CLIPPED | PL_MARK};
  face.polys.push_back(quad(-0.9f, -0.9f, 0.9f, 0.9f, 0.01f, 0));
  lists.push_back(face);
  return lists;
}

// The messages with the edges' addresses, which differ from run to run, left out.
std::string withoutAddresses(const std::string& log) {
  return std::regex_replace(log, std::regex("pointer [0-9a-f]+"), "pointer P");
}

TEST_F(Slabs, MessagesComeInOneThreadsOrder) {
  const std::string path = dir_.file("open.pac");
  ASSERT_TRUE(writeScene(path, unpairedEdgeScene()));
  for (int16_t type : {int16_t{1}, int16_t{4}}) {
    SCOPED_TRACE(testing::Message() << "filter type " << type);
    std::string one;
    {
      CapturedMessages log;
      render(path, type, 1, 64, 90, "1");
      one = withoutAddresses(log.text());
    }
    size_t unpaired = 0;
    for (size_t at = 0; (at = one.find("EDGE MATCH BLOW UP", at)) != std::string::npos; ++at) ++unpaired;
    EXPECT_GT(unpaired, 60u) << one;
    EXPECT_NE(one.find("colshadow: shadow of light 5, which the light list has not got - ignored\n"),
              std::string::npos) << one;
    const size_t built = one.find("getNewShaderMth: unknown shaderID (0)\n");
    EXPECT_TRUE(built != std::string::npos && built > one.find("Scan line:   40\r")) << one;
    for (int32_t n : {2, 5, 16}) {
      CapturedMessages log;
      render(path, type, n, 64, 90, "1");
      EXPECT_EQ(withoutAddresses(log.text()), one) << n << " threads";
    }
  }
}

// A surface whose shader id names no shader ends the render when its first
// span is built, on whichever thread builds it: the calling thread reports
// it once, as one thread does, and exits with its code once every slab
// has stopped.
TEST_F(Slabs, AFatalErrorInASlabIsOneThreadsExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<ListPlan> scene = randomSoup(6, 200, 0.2f);
  ListPlan bad{{{0, {90, 90, 90, 255}}}, {}, 6};
  bad.polys.push_back(quad(-0.2f, -1.0f, 0.2f, 0.6f, 0.5f, 0));  // in the rows of most slabs
  scene.push_back(bad);
  const std::string path = dir_.file("bad.pac");
  ASSERT_TRUE(writeScene(path, scene));
  const std::string once =
      "getNewShaderMth: unknown shaderID (0)\nlookUpII: key 0 not found\ngetNumShaderVars: bad shaderID (0)\n"
      "spanPEN: Illegal shader ID (0)\n";
  for (int32_t n : {1, 3, 8, 16}) {
    SCOPED_TRACE(testing::Message() << n << " threads");
    EXPECT_EXIT(
        {
          unsetenv("ERROR");
          resetErrorChannel();
          render(path, 2, n);
        },
        testing::ExitedWithCode(50), testing::Matcher<const std::string&>(once));
  }
}

// Keeps what a death test's program printed (the parent checks it).
class KeepsOutput : public testing::MatcherInterface<const std::string&> {
 public:
  explicit KeepsOutput(std::string* into) : into_(into) {}
  bool MatchAndExplain(const std::string& text, testing::MatchResultListener*) const override {
    *into_ = text;
    return true;
  }
  void DescribeTo(std::ostream* os) const override { *os << "anything"; }

 private:
  std::string* into_;
};

// A polygon naming an attribute its list has not got ends the render when
// its attribute is first built, on the row where it enters: with slabs the
// same progress lines and rows come first, then the same message and code.
TEST_F(Slabs, AnUnusableAttributeIsOneThreadsExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<ListPlan> scene = randomSoup(7, 100, 0.2f);
  scene.back().polys.push_back(quad(-0.2f, -0.8f, 0.2f, -0.6f, 0.5f, 12));  // the list has 9 attributes
  const std::string path = dir_.file("corrupt.pac");
  ASSERT_TRUE(writeScene(path, scene));
  std::string one;
  for (int32_t n : {1, 4, 16}) {
    SCOPED_TRACE(testing::Message() << n << " threads");
    std::string printed;
    EXPECT_EXIT(
        {
          unsetenv("ERROR");
          resetErrorChannel();
          render(path, 2, n, 96, 72, "1");
        },
        testing::ExitedWithCode(52), testing::MakeMatcher(new KeepsOutput(&printed)));
    // (No fatal assertion here: the death tests' child runs these lines too.)
    if (n == 1) {
      one = printed;
      const std::string message = "getEntryByIndex: invalid attribute index (12)\n";
      EXPECT_TRUE(one.size() > message.size() && one.compare(one.size() - message.size(), message.size(), message) == 0)
          << one;
      EXPECT_NE(one.find("Scan line:   40\r"), std::string::npos) << one;
    } else {
      EXPECT_EQ(printed, one);
    }
  }
}

// Threads that cannot start leave the work to those that did, down to the
// calling thread alone: the same picture, no abort.
TEST_F(Slabs, ThreadsThatCannotStartMeanFewerThreads) {
  const std::string path = dir_.file("open.pac");
  ASSERT_TRUE(writeScene(path, unpairedEdgeScene()));
  std::string oneLog;
  std::vector<uint8_t> one;
  {
    CapturedMessages log;
    one = render(path, 4, 1, 64, 90, "1");
    oneLog = withoutAddresses(log.text());
  }
  for (int32_t started : {0, 1, 3}) {
    SCOPED_TRACE(testing::Message() << started << " threads start");
    CapturedMessages log;
    limitSlabThreadStarts(started);
    EXPECT_EQ(render(path, 4, 8, 64, 90, "1"), one);
    limitSlabThreadStarts(-1);
    EXPECT_EQ(withoutAddresses(log.text()), oneLog);
  }
}

// A slab that runs out of memory on a thread of its own (threads cost
// memory) is rendered again by the calling thread, with the slabs after it:
// one thread's picture and messages, and nothing of the failed try.
TEST_F(Slabs, SlabsOutOfMemoryOnThreadsAreRenderedAgainAlone) {
  const std::string path = dir_.file("open.pac");
  ASSERT_TRUE(writeScene(path, unpairedEdgeScene()));
  std::string oneLog;
  std::vector<uint8_t> one;
  {
    CapturedMessages log;
    one = render(path, 2, 1, 64, 90, "1");
    oneLog = withoutAddresses(log.text());
  }
  for (int32_t failing : {1, 4, 1000}) {
    SCOPED_TRACE(testing::Message() << failing << " slabs fail");
    CapturedMessages log;
    failSlabsOnMemory(failing);
    EXPECT_EQ(render(path, 2, 5, 64, 90, "1"), one);
    failSlabsOnMemory(0);
    EXPECT_EQ(withoutAddresses(log.text()), oneLog);
  }
}

TEST_F(Slabs, ProgressLinesAreOneThreads) {
  const std::string path = std::string(EXAMPLES_DIR) + "/showcase.pac";
  for (int16_t type : {int16_t{1}, int16_t{4}}) {
    SCOPED_TRACE(type);
    std::string one, many;
    {
      CapturedMessages log;
      render(path, type, 1, 64, 40, "3");
      one = log.text();
    }
    {
      CapturedMessages log;
      render(path, type, 7, 64, 40, "3");
      many = log.text();
    }
    EXPECT_NE(one.find("Scan line:   39\r"), std::string::npos) << one;
    EXPECT_EQ(many, one);
  }
}

// Slabs write their rows of the memory sink themselves, while the image
// file gets its runs in raster order from the calling thread: the rows,
// the image file and the row reports (each row once, in order, on the
// calling thread) are one thread's, for the whole picture and a row range.
TEST_F(Slabs, EverySinkGetsOneThreadsRows) {
  const std::string path = std::string(EXAMPLES_DIR) + "/showcase.pac";
  struct Reports {
    std::vector<int32_t> done;
    std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
  };
  auto onRow = [](int32_t done, int32_t total, void* arg) {
    auto* r = static_cast<Reports*>(arg);
    r->done.push_back(done * 100000 + total);
    if (std::this_thread::get_id() != r->caller) r->elsewhere = true;
  };
  for (int16_t type : {int16_t{2}, int16_t{4}, int16_t{8}}) {
    for (const auto& [first, count] : {std::pair{0, 0}, std::pair{13, 40}}) {
      SCOPED_TRACE(testing::Message() << "filter type " << type << ", rows " << first << " + " << count);
      std::vector<uint8_t> rgba[2];
      std::string image[2];
      Reports reports[2];
      const int32_t threads[2] = {1, 7};
      for (int i = 0; i < 2; ++i) {
        const std::string name = dir_.file("image" + std::to_string(i) + ".6tv");
        SceneInput scene;
        scene.path = path.c_str();
        RenderOptions o;
        o.width = 90;
        o.height = 70;
        o.filterType = type;
        o.threads = threads[i];
        o.diskName = name.c_str();
        o.firstRow = first;
        o.rowCount = count;
        o.onRow = onRow;
        o.arg = &reports[i];
        renderToRows(scene, o, &rgba[i]);
        if (count == 0) {
          image[i] = readFile(name);
          // The header says when the file was written.
          if (image[i].size() > kex_at::date + kex_at::dateSize)
            image[i].replace(kex_at::date, kex_at::dateSize, kex_at::dateSize, '\0');
        }
      }
      EXPECT_TRUE(rgba[1] == rgba[0]);
      EXPECT_EQ(image[1], image[0]);
      if (count == 0) EXPECT_GT(image[0].size(), 1000u);
      std::vector<int32_t> want;
      const int32_t rows = count > 0 ? count : 70;
      for (int32_t r = 1; r <= rows; ++r) want.push_back(r * 100000 + rows);
      EXPECT_EQ(reports[0].done, want);
      EXPECT_EQ(reports[1].done, want);
      EXPECT_FALSE(reports[1].elsewhere);
    }
  }
}

// The render flags reach frames that render into memory, on one thread and
// in slabs: without spans, or with spans swept but not drawn, the picture is
// background alone.
TEST_F(Slabs, RenderFlagsLeaveOnlyBackground) {
  const std::string path = std::string(EXAMPLES_DIR) + "/showcase.pac";
  for (int32_t flags : {0, int32_t{RF_NO_SPANS}, int32_t{RF_NO_DRAW}}) {
    for (int32_t threads : {1, 4}) {
      SCOPED_TRACE(testing::Message() << "flags " << flags << ", " << threads << " threads");
      SceneInput scene;
      scene.path = path.c_str();
      RenderOptions o;
      o.width = 64;
      o.height = 48;
      o.renderFlags = flags;
      o.threads = threads;
      std::vector<uint8_t> rgba;
      renderToRows(scene, o, &rgba);
      ASSERT_EQ(rgba.size(), size_t{64 * 48 * 4});
      const bool drawn = std::any_of(rgba.begin(), rgba.end(), [](uint8_t b) { return b != 0; });
      EXPECT_EQ(drawn, flags == 0);
    }
  }
}

}  // namespace
