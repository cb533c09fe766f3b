/*
 * Fills the display's method table and keeps it in line with the display's modes. initDispMths
 * sets the fixed slots; updateDispMths chooses the conversion, row-fill and minify slots from
 * dispMode, dither and minify. ddSetMode, itself a slot, stores one item and reruns that choice
 * where the item affects it. Pixel drawing needs both steps, since the conversion slots stay
 * undefined until updateDispMths has run.
 */
#include "display/di_draw.h"
#include "display/display.h"
#include "runtime/error.h"
#include "runtime/exit.h"

void reportUndefinedMth() {
  Error("VDI: method is undefined!\n");
  ourExit(62);
}

void initDispMths(Display* d) {
  // Must come first, because it writes the whole table and would undo the driver's entries below.
  diInitMths(d);
  d->mths.setMode = ddSetMode;
  d->mths.putPix = ddPutPix;
  setUndefined(d->mths.putRow);
  d->mths.getPix = ddGetPix;
  d->mths.getRow = ddGetRow;
}

int updateDispMths(Display* d) {
  // Any other minify value leaves the two minify slots as they were.
  if (d->minify == MINIFY_QUICK) {
    d->mths.minifyRun = QminifyRun;
    d->mths.minifyBuf = QminifyBuf;
  } else if (d->minify == MINIFY_SMOOTH) {
    d->mths.minifyRun = SminifyRun;
    d->mths.minifyBuf = SminifyBuf;
  }
  if (d->dispMode == DM_COLOR) {
    d->mths.raw2color = raw2color256;
    if (d->dither == 1) {
      d->mths.color2raw = color2raw252;
      // ddFillRowD calls dithRun, so these two slots have to change together.
      d->mths.dithRun = dithRun252;
      d->mths.fillRow = ddFillRowD;
    } else {
      d->mths.color2raw = color2raw256;
      setUndefined(d->mths.dithRun);
      d->mths.fillRow = ddFillRowN;
    }
    return 0;
  }
  if (d->dispMode == DM_INDEX) {
    d->mths.fillRow = ddFillRowN;
    d->mths.raw2color = raw2index;
    d->mths.color2raw = index2raw;
    setUndefined(d->mths.dithRun);
    return 0;
  }
  Error("updateDispMths: display mode is undefined!\n");
  return 1;
}

int setDispMode(Display* d, int32_t mode) {
  if (mode == DM_COLOR) {
    d->dispMode = DM_COLOR;
    return 0;
  }
  if (mode == DM_INDEX) {
    // No palette belongs to -1, so a later request for a real filter type differs from the stored
    // one and reloads the palette.
    d->filterType = -1;
    d->dispMode = DM_INDEX;
    return 0;
  }
  Error("setDisplayMode: unknown mode (%ld)!\n", static_cast<long>(mode));
  return 1;
}

int setFilterType(Display* d, int16_t type) {
  d->filterType = type;
  return setColorMap(d);
}

int ddSetMode(Display* d, int16_t item, int32_t value) {
  // The items are 16 bits wide except 5 and 6; a value is compared as stored.
  auto v16 = static_cast<int16_t>(value);
  switch (item) {
    case DM_DISPMODE:
      if (v16 == d->dispMode) return 0;
      if (setDispMode(d, value) != 0) return 1;
      return updateDispMths(d);
    case DM_FILTER: {
      if (v16 == d->filterType) return 0;
      // The type is stored and the methods are updated even if loading the palette fails; the
      // result is nonzero if either step failed.
      int failed = setFilterType(d, v16);
      return updateDispMths(d) | failed;
    }
    case DM_DITHER:
      if (v16 == d->dither) return 0;
      // This does not reload the palette, whose layout depends on dither, so set dither before the
      // filter type.
      d->dither = v16;
      return updateDispMths(d);
    case DM_ITEM3:
      if (v16 != d->modeItem3) d->modeItem3 = 0;
      return 0;
    case DM_ITEM4:
      if (v16 == d->modeItem4) return 0;
      d->modeItem4 = v16;
      return updateDispMths(d);
    case DM_ITEM5:
      d->modeItem5 = value;
      return 0;
    case DM_ITEM6:
      d->modeItem6 = value;
      return 0;
    case DM_MINIFY:
      if (v16 == d->minify) return 0;
      d->minify = v16;
      return updateDispMths(d);
    default:
      return 1;  // item 7 and unknown items
  }
}
