/*
 * Translates between the format codes stored in native files and the codes the image library uses,
 * and gives a stored code its name and item size. Nothing here reports an error: an unknown code
 * comes back as an undefined code, a placeholder name or size 0, and the caller has to act on
 * that.
 */
#include "image/kex_image.h"

const char* KEXputAscFormat(int32_t storedCode) {
  switch (storedCode) {
    case KEXIMG_RGBA8PIX: return "KEXIMG_RGBA8PIX";
    case KEXIMG_6LHRUN: return "KEXIMG_6LHRUN";
    case KEXIMG_2RUN: return "KEXIMG_2RUN";
    case KEXIMG_2RUNMAP: return "KEXIMG_2RUNMAP";
    case KEXIMG_COLORMAP: return "KEXIMG_COLORMAP";
    case KEXIMG_TXRMAP: return "KEXIMG_TXRMAP";
    case KEXIMG_MIPMAP: return "KEXIMG_MIPMAP";
    case KEXIMG_ONEDRGBA8: return "KEXIMG_ONEDRGBA8";
    case KEXIMG_ONEDBYTE: return "KEXIMG_ONEDBYTE";
    case KEXIMG_MIPMAP_R_TXTR_ONLY: return "KEXIMG_MIPMAP_R_TXTR_ONLY";
    case KEXIMG_UNDEFINED: return "KEXIMG_UNDEFINED";
    default: return "UNKNOWN TYPE";
  }
}

// Fills the formatName slot of kKEXRenderMethods, so kexFormatName can call through either table
// without a test for null.
const char* KEXputNoFormat(int32_t) { return ""; }

int32_t KEX2IMGformat(int32_t storedCode) {
  switch (storedCode) {
    case KEXIMG_RGBA8PIX: return IMG_RGBA8PIX;
    case KEXIMG_6LHRUN: return IMG_RGBA8RUN;
    case KEXIMG_2RUN: return IMG_INDEXRUN;
    case KEXIMG_2RUNMAP: return IMG_INDEXRUNMAP;
    case KEXIMG_COLORMAP: return IMG_COLORMAP;
    // Two stored codes share IMG_RGBA8PIX, so the way back is not exact: 21 becomes IMG_RGBA8PIX
    // here, and IMG2KEXformat turns that into 2.
    case KEXIMG_TXRMAP: return IMG_RGBA8PIX;
    case KEXIMG_MIPMAP: return IMG_MIPMAP;
    case KEXIMG_ONEDRGBA8: return IMG_1DRGBA8;
    case KEXIMG_ONEDBYTE: return IMG_1DBYTE;
    case KEXIMG_MIPMAP_R_TXTR_ONLY: return IMG_TXTRONLY;
    default: return IMG_UNDEFINED;
  }
}

int32_t IMG2KEXformat(int32_t libraryCode) {
  switch (libraryCode) {
    case IMG_RGBA8PIX: return KEXIMG_RGBA8PIX;
    case IMG_RGBA8RUN: return KEXIMG_6LHRUN;
    case IMG_INDEXRUN: return KEXIMG_2RUN;
    case IMG_INDEXRUNMAP: return KEXIMG_2RUNMAP;
    case IMG_COLORMAP: return KEXIMG_COLORMAP;
    case IMG_MIPMAP: return KEXIMG_MIPMAP;
    case IMG_1DBYTE: return KEXIMG_ONEDBYTE;
    case IMG_1DRGBA8: return KEXIMG_ONEDRGBA8;
    case IMG_TXTRONLY: return KEXIMG_MIPMAP_R_TXTR_ONLY;
    default: return KEXIMG_UNDEFINED;
  }
}

// Size 0 makes readOpened refuse a file, while KEXcreatImage goes on without a stream.
int32_t KEXitemSize(int32_t storedCode) {
  switch (storedCode) {
    case KEXIMG_RGBA8PIX: case KEXIMG_COLORMAP: case KEXIMG_TXRMAP: case KEXIMG_MIPMAP:
    case KEXIMG_ONEDRGBA8: case KEXIMG_MIPMAP_R_TXTR_ONLY:
      return 4;
    case KEXIMG_6LHRUN: return 6;
    case KEXIMG_2RUN: case KEXIMG_2RUNMAP: return 2;
    case KEXIMG_ONEDBYTE: return 1;
    default: return 0;
  }
}
