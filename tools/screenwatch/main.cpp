/*
 * Mirrors the shared screen in an SDL window by polling it. main opens the screen, the optional
 * PNG file and the window in that order, then hands over to watchScreen. Its timed calls of
 * lookAtScreen copy the video memory and palette, convert them to RGB and present them when
 * something changed. A ScreenWatch carries the mapping, the last copy and the SDL objects through
 * all steps. The closing shot is taken from the renderer, so it must precede freeScreenWatch.
 */
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/video_screen.h"
#include "runtime/error.h"
#include "runtime/exit.h"
#include "tools/common/rgb_png.h"
#include "tools/common/screen_frame.h"
#include "tools/screenwatch/watch_options.h"

namespace {
// Exit codes.
constexpr int kDoneExit = 0;
constexpr int kUsageExit = 2;
constexpr int kNoScreenExit = 3;   // no screen file, or not a usable one
constexpr int kWriteExit = 4;      // the PNG file cannot be written
constexpr int kNoDisplayExit = 5;  // no window can be opened
// The screen file does not notify; ten looks a second follow a drawing
// program closely enough and cost little.
constexpr uint32_t kPollMs = 100;

void screenwatchUsage() {
  Error("usage: screenwatch [-s factor] [-n frames] [-t seconds] [-o shotPngFile]\n");
  Error("  Shows the screen (video memory through the palette) live in a window, at the\n");
  Error("  current mode's size, following mode and palette changes. The screen is the\n");
  Error("  file named by TAVELLE_SCREEN, by default $XDG_RUNTIME_DIR/tavelle-screen or\n");
  Error("  /tmp/tavelle-screen-<uid>. Escape, q or closing the window quits.\n");
  Error("  -s factor   window pixels per screen pixel, 1 to 8 (default 1)\n");
  Error("  -n frames   quit after this many looks at the screen (ten a second)\n");
  Error("  -t seconds  quit after this long\n");
  Error("  -o file     at the end, write what the window showed last into a PNG file\n");
  Error("  Exit codes: 0 done, 2 bad usage, 3 no usable screen, 4 the PNG file cannot be\n");
  Error("  written, 5 no display available.\n");
  ourExit(kUsageExit);
}

// The mapping behind screen is released through closeVideoScreen. It becomes null when a
// replacement file cannot be opened, while the buffers and texture still hold the last picture.
struct ScreenWatch {
  WatchOptions options;
  const VideoScreen* screen = nullptr;
  dev_t fileDevice = 0;  // which file is mapped, to notice one put in its place
  ino_t fileInode = 0;
  uint16_t mode = 0, width = 0, height = 0;
  bool hasPicture = false;
  std::vector<uint8_t> memory, dac, rgb;  // what the window shows
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
};

// True when the path now leads to another file than at the last successful call. A failed stat
// returns false and keeps the old identity, so a file that is briefly missing does not end the
// current mapping.
bool noteScreenFile(ScreenWatch* w) {
  struct stat st;
  if (stat(videoScreenPath(), &st) != 0) return false;
  bool same = st.st_dev == w->fileDevice && st.st_ino == w->fileInode;
  w->fileDevice = st.st_dev;
  w->fileInode = st.st_ino;
  return !same;
}

// Looking must not change the screen: no creating, no repairing.
bool openScreen(ScreenWatch* w) {
  // The identity is noted before the file is opened. If the file is replaced between the two
  // steps, the next look sees a difference and opens again. In the other order the new identity
  // could be stored beside the old mapping, and the change would go unnoticed.
  noteScreenFile(w);
  w->screen = openVideoScreen(false);
  return w->screen != nullptr;
}

// A program that finds the screen file missing or damaged makes a new one;
// watch that from then on.
void followScreenFile(ScreenWatch* w) {
  // A file that could not be opened is not tried on each look, only once a different one stands at
  // the path.
  if (!noteScreenFile(w)) return;
  closeVideoScreen();
  w->screen = openVideoScreen(false);  // null: says why; the window keeps the last picture
}

// Goes from the dependent objects to their owners: the renderer takes its textures with it, so the
// texture must go first. The null tests let this serve a start that failed halfway.
void freeScreenWatch(ScreenWatch* w) {
  if (w->texture != nullptr) SDL_DestroyTexture(w->texture);
  if (w->renderer != nullptr) SDL_DestroyRenderer(w->renderer);
  if (w->window != nullptr) SDL_DestroyWindow(w->window);
  SDL_Quit();
  closeVideoScreen();
}

// The SDL error is printed before the clean-up, whose own SDL calls could replace the text.
[[noreturn]] void noDisplay(ScreenWatch* w, const char* what) {
  Error("screenwatch: no display available (%s: %s)\n", what, SDL_GetError());
  freeScreenWatch(w);
  ourExit(kNoDisplayExit);
}

void setTitle(ScreenWatch* w) {
  char title[96];
  if (w->hasPicture)
    std::snprintf(title, sizeof title, "screenwatch: %u x %u, mode 0x%04x", w->width, w->height,
                  w->mode);
  else
    std::snprintf(title, sizeof title, "screenwatch: mode 0x%04x has no picture", w->mode);
  SDL_SetWindowTitle(w->window, title);
}

// A new mode: the window and the buffers take its size.
void takeMode(ScreenWatch* w, uint16_t mode) {
  w->mode = mode;
  // The size goes into locals first, so a mode without a picture leaves the stored size matching
  // the buffers and texture that are still in use.
  uint16_t width = 0, height = 0;
  w->hasPicture = screenFrameSize(w->screen, &width, &height);
  // A mode of the same size keeps the buffers, texture and window. The null test covers the first
  // call, when there is no texture yet.
  if (w->hasPicture && (width != w->width || height != w->height || w->texture == nullptr)) {
    w->width = width;
    w->height = height;
    // At 320 x 200 this is 64000 bytes of memory and 192000 of RGB; with a scale of 2 the window
    // becomes 640 x 400.
    size_t pixels = size_t{width} * height;
    w->memory.assign(pixels, 0);
    w->dac.assign(768, 0);
    w->rgb.assign(pixels * 3, 0);
    if (w->texture != nullptr) SDL_DestroyTexture(w->texture);
    w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_RGB24,
                                   SDL_TEXTUREACCESS_STREAMING, width, height);
    if (w->texture == nullptr) noDisplay(w, "SDL_CreateTexture");
    SDL_SetWindowSize(w->window, width * w->options.scale, height * w->options.scale);
  }
  setTitle(w);
}

// Only draws, stretching the texture over the whole output. Presenting is left to the caller,
// because writeShot has to read the pixels before that.
void render(ScreenWatch* w) {
  SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
  SDL_RenderClear(w->renderer);
  if (w->texture != nullptr) SDL_RenderCopy(w->renderer, w->texture, nullptr, nullptr);
}

// One look at the screen; true when the picture changed and was redrawn.
bool lookAtScreen(ScreenWatch* w) {
  followScreenFile(w);
  if (w->screen == nullptr) return false;
  uint16_t mode = screenMode(w->screen);
  // Without a texture the mode counts as changed, so the first look sets everything up even if the
  // screen's mode equals the initial 0.
  bool changed = mode != w->mode || w->texture == nullptr;
  if (changed) takeMode(w, mode);
  if (!w->hasPicture) return false;
  size_t pixels = size_t{w->width} * w->height;
  // The palette is compared as well, since it can recolour the picture while the memory stays the
  // same. After a mode change both tests are skipped and the picture is always redrawn.
  if (!changed && std::memcmp(w->memory.data(), w->screen->memory, pixels) == 0 &&
      std::memcmp(w->dac.data(), w->screen->dac, 768) == 0)
    return false;
  // Convert from a copy, so that the copy is exactly what the window shows
  // while another program keeps drawing.
  std::memcpy(w->memory.data(), w->screen->memory, pixels);
  std::memcpy(w->dac.data(), w->screen->dac, 768);
  convertScreenFrame(w->memory.data(), w->dac.data(), w->width, w->height, w->rgb.data());
  // Rows are packed without padding, so the pitch is three bytes a pixel: 960 for a width of 320.
  SDL_UpdateTexture(w->texture, nullptr, w->rgb.data(), w->width * 3);
  render(w);
  SDL_RenderPresent(w->renderer);
  return true;
}

// What the window shows, read back from the renderer.
int writeShot(ScreenWatch* w, FILE* out) {
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(w->renderer, &width, &height) != 0 || width <= 0 || height <= 0) {
    Error("screenwatch: cannot read the window back: %s\n", SDL_GetError());
    return 1;
  }
  // Sized by the renderer's output, not by the mode, so the shot includes the scale factor: 320 x
  // 200 at scale 2 gives a PNG of 640 x 400.
  std::vector<uint8_t> pixels(size_t(width) * height * 3);
  // Drawn again because the back buffer's content is not defined after a present.
  render(w);
  if (SDL_RenderReadPixels(w->renderer, nullptr, SDL_PIXELFORMAT_RGB24, pixels.data(),
                           width * 3) != 0) {
    Error("screenwatch: cannot read the window back: %s\n", SDL_GetError());
    return 1;
  }
  return writeRgbPng(out, width, height, pixels.data(), "screenwatch", w->options.shotName);
}

bool quitEvent(const SDL_Event& e) {
  if (e.type == SDL_QUIT) return true;
  if (e.type == SDL_KEYDOWN) return e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_q;
  return e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE;
}

// Looks once at the start, then waits for events until the next look is due. A limit of 0 for
// frames or seconds means none.
void watchScreen(ScreenWatch* w) {
  uint64_t start = SDL_GetTicks64();
  uint64_t nextLook = start;
  long looks = 0;
  for (;;) {
    uint64_t now = SDL_GetTicks64();
    if (now >= nextLook) {
      lookAtScreen(w);
      ++looks;
      // Counted from now rather than from the missed due time, so a delay is not followed by a
      // burst of looks.
      nextLook = now + kPollMs;
      if (w->options.frames != 0 && looks >= w->options.frames) return;
    }
    // Tested after the look, so even a tiny limit shows one picture. A limit of 2 becomes 2000 ms
    // and is noticed at the first wake-up from then on.
    if (w->options.seconds > 0 && now - start >= uint64_t(w->options.seconds * 1000)) return;
    SDL_Event e;
    uint64_t wait = nextLook > now ? nextLook - now : 0;
    // A timeout leads straight to the next look. An event ends the wait early, and the whole queue
    // is then drained before the clock is read again.
    if (SDL_WaitEventTimeout(&e, int(wait)) == 0) continue;
    do {
      if (quitEvent(e)) return;
      // An uncovered window is repainted from the texture, without a look at the screen.
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        render(w);
        SDL_RenderPresent(w->renderer);
      }
    } while (SDL_PollEvent(&e));
  }
}
}  // namespace

int main(int argc, char** argv) {
  setUsageRoutine(screenwatchUsage);
  ScreenWatch w;
  parseWatchOptions(argc, argv, &w.options);

  if (!openScreen(&w)) ourExit(kNoScreenExit);
  uint16_t width = 0, height = 0;
  // A mode without a picture ends the program only here, as there is no size for the window yet.
  // Later on it changes just the title.
  if (!screenFrameSize(w.screen, &width, &height)) {
    Error("screenwatch: the screen is in mode 0x%04x, which has no picture\n", screenMode(w.screen));
    closeVideoScreen();
    ourExit(kNoScreenExit);
  }
  FILE* shot = nullptr;
  // Opened before the watching starts, so a bad file name is reported at once and not after a long
  // session.
  if (w.options.shotName != nullptr && (shot = std::fopen(w.options.shotName, "wb")) == nullptr) {
    Error("screenwatch: Cannot create '%s'\n", w.options.shotName);
    closeVideoScreen();
    ourExit(kWriteExit);
  }

  // SDL_MAIN_HANDLED keeps SDL from supplying its own main, so SDL must be told that start-up is
  // done before SDL_Init.
  SDL_SetMainReady();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");  // screen pixels stay square blocks
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    // The shot file exists already but is empty, so it is removed before noDisplay exits.
    if (shot != nullptr) {
      std::fclose(shot);
      unlink(w.options.shotName);
    }
    noDisplay(&w, "SDL_Init");
  }
  w.window = SDL_CreateWindow("screenwatch", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              width * w.options.scale, height * w.options.scale, 0);
  if (w.window != nullptr) w.renderer = SDL_CreateRenderer(w.window, -1, 0);
  // If SDL's own choice of renderer fails, the software one is tried before giving up.
  if (w.window != nullptr && w.renderer == nullptr)
    w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
  if (w.renderer == nullptr) {
    if (shot != nullptr) {
      std::fclose(shot);
      unlink(w.options.shotName);
    }
    noDisplay(&w, w.window == nullptr ? "SDL_CreateWindow" : "SDL_CreateRenderer");
  }

  watchScreen(&w);

  int failed = 0;
  if (shot != nullptr) {
    failed = writeShot(&w, shot);
    // The close may be the first to report a failed write, and a failed shot is deleted.
    if (std::fclose(shot) != 0) failed = 1;
    if (failed) unlink(w.options.shotName);
  }
  freeScreenWatch(&w);
  ourExit(failed ? kWriteExit : kDoneExit);
}
