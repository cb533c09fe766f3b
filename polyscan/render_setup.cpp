/*
 * Builds the renderer's objects around one frame and takes them down again. Setup makes the output
 * descriptor, then the attribute types, then the frame that is given the descriptor; teardown
 * closes the output before it frees the frame.
 */
#include "polyscan/render_setup.h"

#include "display/disp_params.h"
#include "display/display.h"
#include "polyscan/frame.h"
#include "polyscan/output_desc.h"
#include "polyscan/output_setup.h"
#include "polyscan/render_api.h"
#include "runtime/timer.h"
#include "scene/attr_desc.h"
#include "scene/attr_types.h"
#include "scene/rt_light_list.h"
#include "shading/shaders.h"
#include "shading/table_desc.h"
#include "shading/table_shader.h"

void initRenderAttrTypes() {
  initAttrTypes();
  addAttrType(ATTR_TABLE, descToTableAttr, nullptr, nullptr);
  addAttrType(ATTR_SHADER, descToShader, nullptr, nullptr);
  setSpotTableLoader(loadSpotTables);
}

void freeRenderAttrTypes() { freeAttrTypes(); }

Frame* initRender(const DispParams* params, const RenderOptions& options, Display* display) {
  OutputDesc* od = newOutputDesc();
  // Held only for the length of the setup, until the frame has been built on the descriptor.
  takeRef(od);
  stamp("newOutputDesc");
  initOutputDesc(od, params, options, display);
  stamp("initOutputDesc");
  initRenderAttrTypes();
  FrameScene scene;
  scene.screenXSize = params->screenxsize;
  scene.screenYSize = params->screenysize;
  Frame* frame = newFrame(od, options, scene);
  releaseRef(od);  // the frame holds it
  stamp("Txtr");
  return frame;
}

void freeRender(Frame* frame, Display** display) {
  // Goes first because the output is reached through the frame.
  cleanOutputDesc(frame);
  stamp("cleanOutput");
  freeFrame(frame, [] {
    freeAttrTypes();
    stamp("AttrTypes");
  });
  // The pointer in *display may be null, but display itself must not be.
  if (*display != nullptr) releaseRef(*display);
  *display = nullptr;
  stamp("Display");
}
