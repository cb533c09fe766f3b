/*
 * Prints an image's fields to out as labelled text. The name, title and date must be terminated
 * strings, and the result is 0 whatever the prints return.
 */
#include "image/image.h"

int dumpImage(Image* image, FILE* out) {
  std::fprintf(out, "\n\nImage '%s' is %s\n", image->name, image->swapped ? "swapped" : "not swapped");
  std::fprintf(out, "level      : %5d\n", image->level);
  std::fprintf(out, "resolution : %5d %5d\n", image->xres, image->yres);
  std::fprintf(out, "offset     : %5d %5d\n", image->xoff, image->yoff);
  std::fprintf(out, "format     : '%s'\n", putAscFormat(image->format));
  std::fprintf(out, "title      : '%s'\n", image->title);
  std::fprintf(out, "date       : '%s'\n", image->date);
  return 0;
}
