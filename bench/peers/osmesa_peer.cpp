// osmesa_peer W H scene.tri [out.ppm]: Mesa's off-screen OpenGL draws the
// triangle file with a depth test into a 4x multisampled framebuffer object,
// resolves it and reads it back. Prints the frame time in ms on stdout:
// reading the file, drawing, resolving, glFinish and glReadPixels. Context
// and framebuffer creation are not timed, nor is a warm-up frame of one
// triangle through the same state, in which llvmpipe compiles its shaders.
// LP_NUM_THREADS sets llvmpipe's rasteriser threads (0: the calling thread).
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/peers/frame_clock.h"
#include "bench/peers/tri_file.h"

namespace {

struct FboProcs {
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer;
};

template <class Fn> bool load(Fn* fn, const char* name) {
  *fn = reinterpret_cast<Fn>(OSMesaGetProcAddress(name));
  if (*fn == nullptr) std::fprintf(stderr, "osmesa_peer: no %s in this OpenGL\n", name);
  return *fn != nullptr;
}

bool loadProcs(FboProcs* p) {
  return load(&p->genFramebuffers, "glGenFramebuffers") && load(&p->bindFramebuffer, "glBindFramebuffer") &&
         load(&p->genRenderbuffers, "glGenRenderbuffers") && load(&p->bindRenderbuffer, "glBindRenderbuffer") &&
         load(&p->renderbufferStorageMultisample, "glRenderbufferStorageMultisample") &&
         load(&p->framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
         load(&p->checkFramebufferStatus, "glCheckFramebufferStatus") &&
         load(&p->blitFramebuffer, "glBlitFramebuffer");
}

// A framebuffer with colour (and depth when asked) of the given samples.
GLuint makeFbo(const FboProcs& p, int w, int h, int samples, bool depth) {
  GLuint fbo, rb[2];
  p.genFramebuffers(1, &fbo);
  p.bindFramebuffer(GL_FRAMEBUFFER, fbo);
  p.genRenderbuffers(2, rb);
  p.bindRenderbuffer(GL_RENDERBUFFER, rb[0]);
  p.renderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
  p.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
  if (depth) {
    p.bindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    p.renderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
    p.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
  }
  return p.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE ? fbo : 0;
}

void drawTriangles(const tri_file::TriVertex* v, size_t count, float zMin, float zMax) {
  // Device x and y are already OpenGL's; depth maps linearly onto -1..1 with
  // the smallest (nearest) value at -1.
  const float pad = (zMax - zMin) * 1e-4f + 1e-6f;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1.0, 1.0, -1.0, 1.0, -(zMin - pad), -(zMax + pad));
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof *v, &v->x);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof *v, v->rgba);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
}

// One frame: clear, draw, resolve the samples, read the pixels back.
void drawFrame(const FboProcs& p, GLuint msaa, GLuint resolved, int w, int h, const tri_file::TriScene& scene,
               std::vector<unsigned char>* pixels) {
  p.bindFramebuffer(GL_FRAMEBUFFER, msaa);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  drawTriangles(scene.verts.data(), scene.verts.size(), scene.zMin, scene.zMax);
  p.bindFramebuffer(GL_READ_FRAMEBUFFER, msaa);
  p.bindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
  p.blitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  p.bindFramebuffer(GL_READ_FRAMEBUFFER, resolved);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
  glFinish();
}

void writePpm(const char* path, const std::vector<unsigned char>& rgba, int w, int h) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  for (int y = h - 1; y >= 0; --y)  // OpenGL rows start at the bottom
    for (int x = 0; x < w; ++x) std::fwrite(&rgba[(static_cast<size_t>(y) * w + x) * 4], 1, 3, f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "Usage: osmesa_peer W H scene.tri [out.ppm]\n");
    return 2;
  }
  const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
  if (w < 1 || h < 1 || w > 8192 || h > 8192) {
    std::fprintf(stderr, "osmesa_peer: bad size\n");
    return 2;
  }
  const int attribs[] = {OSMESA_FORMAT, OSMESA_RGBA, OSMESA_DEPTH_BITS, 0, OSMESA_PROFILE,
                         OSMESA_COMPAT_PROFILE, 0};
  OSMesaContext ctx = OSMesaCreateContextAttribs(attribs, nullptr);
  std::vector<unsigned char> window(static_cast<size_t>(w) * h * 4), pixels(window.size());
  if (ctx == nullptr || !OSMesaMakeCurrent(ctx, window.data(), GL_UNSIGNED_BYTE, w, h)) {
    std::fprintf(stderr, "osmesa_peer: no OSMesa context\n");
    return 1;
  }
  std::fprintf(stderr, "osmesa_peer: renderer %s, %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
               reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  FboProcs p;
  if (!loadProcs(&p)) return 1;
  const GLuint resolved = makeFbo(p, w, h, 0, false), msaa = makeFbo(p, w, h, 4, true);
  if (resolved == 0 || msaa == 0) {
    std::fprintf(stderr, "osmesa_peer: 4x multisampled framebuffer not available\n");
    return 1;
  }
  glViewport(0, 0, w, h);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);  // among equal depths the later polygon wins, as in polyscan
  glDisable(GL_CULL_FACE);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearDepth(1.0);

  const tri_file::TriVertex warm[3] = {{-1, -1, 0, {1, 2, 3, 255}}, {-0.9f, -1, 0, {1, 2, 3, 255}},
                                       {-1, -0.9f, 0, {1, 2, 3, 255}}};
  tri_file::TriScene scene;
  scene.verts.assign(warm, warm + 3);
  drawFrame(p, msaa, resolved, w, h, scene, &pixels);

  const double start = nowMs();
  const std::string error = tri_file::readTriFile(argv[3], &scene);
  if (!error.empty()) {
    std::fprintf(stderr, "osmesa_peer: %s\n", error.c_str());
    return 1;
  }
  drawFrame(p, msaa, resolved, w, h, scene, &pixels);
  const double ms = nowMs() - start;

  if (glGetError() != GL_NO_ERROR) {
    std::fprintf(stderr, "osmesa_peer: OpenGL reported an error\n");
    return 1;
  }
  std::printf("%.3f\n", ms);
  if (argc == 5) writePpm(argv[4], pixels, w, h);
  OSMesaDestroyContext(ctx);
  return 0;
}
