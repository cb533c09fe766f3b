#include "polyscan/render_setup.h"

#include "polyscan/bld_scn.h"
#include "polyscan/clip_info.h"
#include "display/disp_params.h"
#include "display/display.h"
#include "polyscan/draw_spans.h"
#include "polyscan/output_desc.h"
#include "polyscan/output_setup.h"
#include "polyscan/poly_id.h"
#include "polyscan/poly_intake.h"
#include "polyscan/render_pools.h"
#include "polyscan/shadow_stack.h"
#include "polyscan/skeleton.h"
#include "polyscan/visibility.h"
#include "runtime/check_intr.h"
#include "runtime/timer.h"
#include "scene/attr_desc.h"
#include "scene/attr_types.h"
#include "scene/rt_light_list.h"
#include "shading/shaders.h"
#include "shading/table_desc.h"
#include "shading/table_dict.h"
#include "shading/table_shader.h"
#include "shading/un_do_persp.h"

namespace {
constexpr int32_t kPoolChunk = 20;
}

Skeleton* initRenderCore(OutputDesc* od, float screenxsize, float screenysize, int32_t quitOnKey) {
  Skeleton* s = newSkeleton(od);
  takeRef(s);
  stamp("newSkeleton");
  ClipInfo* ci = newClipInfo();
  setDefaultClipInfo(ci, screenxsize, screenysize);
  installClipInfo(s, ci);
  initCheckIntr(quitOnKey != 0 ? 1 : 0);
  s->checkIntr = checkIntr;
  initRenderPools(kPoolChunk, kPoolChunk);
  initPolyIntake();
  initGlobalPolyID();
  initSweep();
  initPieces();
  initPerspState();
  initRowBuild();
  return s;
}

void freeRenderCore(Skeleton* s) {
  releaseRef(s);
  stamp("GP");
  freePolyIntake();
  freeRenderPools();
  freeShadowStack();  // set up without initRender, the sweep grows its own
}

void initRender(const DispParams* params, Skeleton** skeleton, OutputDesc** od, int32_t renderFlags,
                int32_t quitOnKey, Display* display, const char* title) {
  OutputDesc* out = newOutputDesc();
  takeRef(out);
  stamp("newOutputDesc");
  initOutputDesc(out, params, renderFlags, display, title);
  stamp("initOutputDesc");
  initAttrTypes();
  addAttrType(ATTR_TABLE, descToTableAttr, nullptr, nullptr);
  addAttrType(ATTR_SHADER, descToShader, nullptr, nullptr);
  setSpotTableLoader(loadSpotTables);
  *skeleton = initRenderCore(out, params->screenxsize, params->screenysize, quitOnKey);
  newTblDictionary();
  stamp("Txtr");
  initShadowStack();
  *od = out;
}

void freeRender(Skeleton* skeleton, OutputDesc* od, Display** display) {
  cleanOutputDesc(od);
  stamp("cleanOutput");
  releaseRef(od);
  stamp("OD");
  freeShadowStack();
  stamp("ShadowStack");
  freeAttrTypes();
  stamp("AttrTypes");
  freeRenderCore(skeleton);
  freeTblDictionary();
  stamp("Tables");
  if (*display != nullptr) releaseRef(*display);
  *display = nullptr;
  stamp("Display");
}
