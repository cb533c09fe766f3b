#pragma once
// Table files written for the table tests: mip maps through the image
// library, one-dimensional tables byte by byte; found along STBLPATH.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/mip_table.h"
#include "runtime/memory.h"
#include "scene/attr_list.h"
#include "shading/table_desc.h"
#include "shading/table_dict.h"
#include "shading/tables.h"
#include "tests/image/image_test_support.h"

namespace tblfile {

// One level: rows top first, each width pixels of 4 bytes.
struct Level {
  int32_t width, height;
  Bytes texels;
};

inline Level uniformLevel(int32_t w, int32_t h, const Bytes& colour) {
  Level l{w, h, {}};
  for (int32_t i = 0; i < w * h; ++i) append(l.texels, colour);
  return l;
}

// Writes a mip map (format IMG_MIPMAP or IMG_TXTRONLY) with the given level
// selection fields; false on failure.
inline bool writeMipMap(const std::string& path, const std::vector<Level>& levels, int16_t scale = 0,
                        int32_t bias = 0, int32_t format = IMG_MIPMAP) {
  Ref<Image> image(newImage(IMAGE_KIND_KEX));
  image->xres = levels[0].width;
  image->yres = levels[0].height;
  if (image->mth->creatImage(image.get(), path.c_str(), 0, format) != 0) return false;
  for (size_t l = 0; l < levels.size(); ++l) {
    image->xres = levels[l].width;
    image->yres = levels[l].height;
    if (image->mth->prepWriteImage(image.get(), int32_t(l)) != 0) return false;
    for (int32_t r = 0; r < levels[l].height; ++r)
      if (image->mth->rgba82fstrm(image.get(), levels[l].width,
                                  levels[l].texels.data() + size_t(r) * levels[l].width * 4) != 0)
        return false;
  }
  setMipScale(image->mipTable, scale);
  setMipBias(image->mipTable, bias);
  return KEXfinishImage(image.get()) == 0;
}

// A one-dimensional table file: stored format 23 (rgba8) or 24 (byte),
// width x height entries straight after the header.
inline void writeOneD(const std::string& path, int16_t stored, int16_t width, int16_t height, const Bytes& entries) {
  Bytes b = headerBytes(stored, width, height);
  append(b, entries);
  writeBytes(path, b);
}

// Messages captured, STBLPATH at the scratch directory, a fresh table
// dictionary; each test's table attributes are released at its end.
class TableFiles : public testing::Test {
 protected:
  void SetUp() override {
    setenv("STBLPATH", messages_.dir().path().c_str(), 1);
    tables_ = newTblDictionary();
  }
  void TearDown() override {
    for (TableAttr* a : attrs_) releaseRef(a);
    attrs_.clear();
    freeTblDictionary(tables_);
    tables_ = nullptr;
    unsetenv("STBLPATH");
  }
  std::string file(const std::string& name) const { return messages_.dir().file(name); }
  Dictionary* tblDictionary() const { return tables_; }
  std::string messages() const { return messages_.text(); }

  // A table attribute of the usage naming the file, held by the test.
  TableAttr* attr(int16_t usage, const std::string& name, uint16_t flags = 0, float uSize = 1.0f,
                  float vSize = 1.0f) {
    const float size[3] = {uSize, vSize, 0.0f}, origin[3] = {0.0f, 0.0f, 0.0f};
    AttrDesc* d = newTableDesc(usage, flags, size, origin, name.c_str(), -1);
    TableAttr* a = newUniformTD(nullptr, d);
    freeBytes(d);
    takeRef(a);
    attrs_.push_back(a);
    return a;
  }
  // Loads the attribute's table as getShaderTables would, holding it.
  Table* load(TableAttr* a, int use) {
    Table* t = newTable(a, use, tables_);
    if (t != nullptr) {
      takeRef(t);
      a->table = t;
    }
    return t;
  }

 private:
  Dictionary* tables_ = nullptr;
  CapturedMessages messages_;
  std::vector<TableAttr*> attrs_;
};

}  // namespace tblfile
