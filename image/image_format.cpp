/*
 * Turns a library format code into its constant's name for messages. The results are string
 * literals, so nobody frees them, and an unlisted code such as -1 gives "FORMAT UNKNOWN" rather
 * than null.
 */
#include "image/image.h"

const char* putAscFormat(int32_t code) {
  switch (code) {
    case IMG_UNDEFINED: return "IMG_UNDEFINED";
    case IMG_RGBA8PIX: return "IMG_RGBA8PIX";
    case IMG_RGBA8RUN: return "IMG_RGBA8RUN";
    case IMG_INDEXPIX: return "IMG_INDEXPIX";
    case IMG_INDEXPIXMAP: return "IMG_INDEXPIXMAP";
    case IMG_INDEXRUN: return "IMG_INDEXRUN";
    case IMG_INDEXRUNMAP: return "IMG_INDEXRUNMAP";
    case IMG_COLORMAP: return "IMG_COLORMAP";
    case IMG_MIPMAP: return "IMG_MIPMAP";
    case IMG_1DBYTE: return "IMG_1DBYTE";
    case IMG_1DRGBA8: return "IMG_1DRGBA8";
    case IMG_TXTRONLY: return "IMG_TXTRONLY";
    default: return "FORMAT UNKNOWN";
  }
}
