#pragma once
#include <cstdint>
#include <vector>

// The kinds of picture tavelle-render writes.
enum class PictureFormat { png, jpeg, ppm, native };

// The format a file name asks for by its extension (.png; .jpg, .jpeg;
// .ppm, .pnm; .6tv), or the name given to --format (png, jpeg, jpg, ppm,
// pnm, 6tv, native). False when neither says.
bool formatOfName(const char* name, PictureFormat* format);
bool formatByWord(const char* word, PictureFormat* format);
const char* formatWord(PictureFormat format);

// Rendered pixels (associated colour) laid over an opaque colour: the RGB
// rows of a format without alpha.
std::vector<uint8_t> flattenOver(const std::vector<uint8_t>& rgba, const uint8_t colour[3]);

// Writers to the open file fd (left open): 0, or 1 after a message naming
// program, outName and the reason. rgb holds width * height pixels.
int writeRenderJpeg(const char* program, int fd, const char* outName, int width, int height,
                    const std::vector<uint8_t>& rgb, int quality);
int writeRenderPpm(const char* program, int fd, const char* outName, int width, int height,
                   const std::vector<uint8_t>& rgb);
// The coverage (alpha) of every pixel as a grey PNG: 255 where the model
// covers the whole pixel, 0 where it leaves it empty.
int writeRenderMask(const char* program, int fd, const char* outName, int width, int height,
                    const std::vector<uint8_t>& rgba);
