/*
 * Builds the record of display and output settings and applies its window part to the display.
 * getDispParams starts from the built-in values, lets the parameter file override them one key at
 * a time through setDispParams, then copies the window and shrink factor back. The other settings
 * stay in the record for the caller. A bad value is reported, or clamped for the shrink factor,
 * and reading goes on.
 */
#include "display/disp_params.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "display/filter_kinds.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "runtime/file_open.h"

namespace {
constexpr const char* kDefaultDiskName = "IMAGE.6tv";
constexpr int kLineChars = 100;
// Ties the name buffer to the line length; the %100s widths in readParamFile must change along
// with them.
static_assert(sizeof(DispParams::diskNameText) == kLineChars + 1);

// The match is exact, so "ON", "1" or "yes" switch a flag off.
int16_t onFlag(const char* value) { return std::strcmp(value, "on") == 0 ? 1 : 0; }

// Window sizes and positions end up in 16-bit fields (display, raster, image
// header); a value that does not fit is refused rather than wrapped into a
// different window, and the record keeps its old value.
constexpr long kMaxWindowValue = 32767;

int setWindowValue(int32_t* field, const char* key, const char* value) {
  // strtol sets errno on overflow but does not clear it, so an old ERANGE would otherwise reject a
  // good value.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(value, &end, 10);
  if (end == value) v = 0;  // read like atoi: no number is 0
  // 40000 is refused and the field keeps its value; "12abc" is read as 12.
  if (errno == ERANGE || v < -kMaxWindowValue || v > kMaxWindowValue) {
    Error("setDispParams: ");
    Error("%s '%s' out of range (%ld to %ld)\n", key, value, -kMaxWindowValue, kMaxWindowValue);
    return 1;
  }
  *field = static_cast<int32_t>(v);
  return 0;
}

void readParamFile(FILE* file, DispParams* params) {
  char line[kLineChars + 1];
  // A longer line is read as several lines, as the parameter reader always did.
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (line[0] == '#' || line[0] == '\0' || line[0] == '\n' ||
        (line[0] == '\r' && line[1] == '\n'))
      continue;
    char key[kLineChars + 1], value[kLineChars + 1];
    // Needs two words: blank lines and a key alone are skipped, and words after the second are
    // ignored, so a disk name cannot contain spaces.
    if (std::sscanf(line, "%100s %100s", key, value) < 2) continue;
    // The result is dropped on purpose of continuing: a rejected setting leaves the earlier value
    // and the next line is still read.
    setDispParams(params, key, value);
  }
}
}  // namespace

void defaultDispParams(const Display* display, DispParams* p) {
  std::snprintf(p->diskNameText, sizeof p->diskNameText, "%s", kDefaultDiskName);
  p->screenxres = display->window.width;
  p->screenyres = display->window.height;
  p->screenxoffset = display->window.x;
  p->screenyoffset = display->window.y;
  p->screenxsize = display->window.xsize;
  p->screenysize = display->window.ysize;
  p->screenflag = 1;
  p->filtertype = 1;
  p->diskflag = 1;
  // Points into this same record. A plain copy of the struct would still refer to the first
  // record's buffer, so the original must outlive it or the pointer must be set again.
  p->diskname = p->diskNameText;
  p->reconsflag = 1;
  p->ditherflag = 0;
  p->shrinkfactor = display->shrink;
}

void getDispParams(Display* display, DispParams* p) {
  if (display == nullptr) {
    Error("getDispParams: got a NULL display\n");
    ourExit(92);
  }
  // Runs before the file is read, so a missing file or key leaves the built-in value.
  defaultDispParams(display, p);
  if (FILE* file = path_fopen("PRMSPATH", "display.par", "r")) {
    readParamFile(file, p);
    std::fclose(file);
  }
  ScreenDesc& w = display->window;
  w.width = p->screenxres;
  w.height = p->screenyres;
  w.x = p->screenxoffset;
  w.y = p->screenyoffset;
  // The last column and row are inclusive and must follow the new size: x = 100 with width 640
  // gives xmax 739.
  w.xmax = w.x + w.width - 1;
  w.ymax = w.y + w.height - 1;
  w.xsize = p->screenxsize;
  w.ysize = p->screenysize;
  display->shrink = static_cast<int16_t>(p->shrinkfactor);
}

int setDispParams(DispParams* p, const char* key, const char* value) {
  if (std::strcmp(key, "screenxoffset") == 0) {
    return setWindowValue(&p->screenxoffset, key, value);
  } else if (std::strcmp(key, "screenyoffset") == 0) {
    return setWindowValue(&p->screenyoffset, key, value);
  } else if (std::strcmp(key, "screenxres") == 0) {
    return setWindowValue(&p->screenxres, key, value);
  } else if (std::strcmp(key, "screenyres") == 0) {
    return setWindowValue(&p->screenyres, key, value);
  } else if (std::strcmp(key, "screenxsize") == 0) {
    p->screenxsize = static_cast<float>(std::atof(value));
  } else if (std::strcmp(key, "screenysize") == 0) {
    p->screenysize = static_cast<float>(std::atof(value));
  } else if (std::strcmp(key, "screenflag") == 0) {
    p->screenflag = onFlag(value);
  } else if (std::strcmp(key, "diskflag") == 0) {
    p->diskflag = onFlag(value);
  } else if (std::strcmp(key, "diskname") == 0) {
    std::snprintf(p->diskNameText, sizeof p->diskNameText, "%s", value);
    // Set again because diskname may have been pointed at a caller's own string. Names over 100
    // characters are cut.
    p->diskname = p->diskNameText;
  } else if (std::strcmp(key, "filtertype") == 0) {
    if (const FilterKind* kind = filterKindByName(value, false)) {
      p->filtertype = kind->type;
      return 0;
    }
    Error("getDispParams: ");
    Error("unknown filtertype - '%s'\n", value);
    return 1;
  } else if (std::strcmp(key, "reconsflag") == 0) {
    p->reconsflag = onFlag(value);
  } else if (std::strcmp(key, "ditherflag") == 0) {
    p->ditherflag = onFlag(value);
  } else if (std::strcmp(key, "shrinkfactor") == 0) {
    long shrink = std::strtol(value, nullptr, 10);  // saturates where atoi would overflow
    // Clamped rather than refused, unlike the window values: -3 becomes 0, a too large number
    // becomes kMaxShrink, and text without a number counts as 0.
    p->shrinkfactor = shrink < 0 ? 0 : shrink > kMaxShrink ? kMaxShrink : shrink;
  } else {
    Error("setDispParams: ");
    Error("unknown display command '%s'\n", key);
    return 1;
  }
  return 0;
}
