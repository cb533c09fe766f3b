#include "litbake/litbake_run.h"

#include <cstdlib>

#include "litbake/facet_shade.h"
#include "litbake/pre_shade.h"
#include "runtime/exit.h"
#include "runtime/timer.h"
#include "scene/attr_list_packets.h"
#include "scene/attr_types.h"
#include "scene/camera_packets.h"
#include "scene/hom_array_packets.h"
#include "scene/light_list_packets.h"
#include "scene/packet_filter.h"
#include "scene/poly_list_packets.h"
#include "scene/rt_light_list.h"
#include "scene/vert_list_packets.h"
#include "shading/shaders.h"
#include "shading/table_desc.h"
#include "shading/table_dict.h"
#include "shading/table_shader.h"

namespace {
// First fit wins: the facet array entry must come before the other majors.
const PacketAction kActions[] = {
    {makeTag(PAC_HOMARRAY, HA_FACETARRAY, 0), 0xffff, getFAPac},
    {PAC_ATTRLIST, 0xff, getALPac},
    {PAC_VERTLIST, 0xff, getVLPac},
    {PAC_SIMPLEPOLYS, 0xff, getPLPac},
    {PAC_INDEXPOLYS, 0xff, getPLPac},
    {PAC_LIGHTLIST, 0xff, getLLPac},
    {PAC_CAMERA, 0xff, getCAMPac},
    {0, 0, nullptr},
};
}  // namespace

void litbakeExit(int code) { std::exit(code); }

int runLitbake(LitbakeCommand* cmd) {
  PacketFilter* filter = newPacketFilter(cmd->inName, cmd->outName, cmd->match);
  if (filter == nullptr) ourExit(kFilterSetupExit);
  return runLitbakeFilter(filter, cmd);
}

int runLitbakeFilter(PacketFilter* filter, LitbakeCommand* cmd) {
  resetPreShadeState();

  LightList* cmdLights = nullptr;
  if (cmd->numLights > 0) {
    cmdLights = makeLightList(cmd->numLights, cmd->lights);
    if (cmdLights == nullptr || compressLLAL(cmdLights, 1) != 0) ourExit(kLightListExit);
  }

  Dictionary* tables = newTblDictionary();
  initAttrTypes();
  addAttrType(ATTR_TABLE, descToTableAttr, nullptr, nullptr);
  addAttrType(ATTR_SHADER, descToShader, nullptr, nullptr);
  setSpotTableLoader(loadSpotTables);

  initGetFA(nullptr);
  initGetAL(setupFacetAttrList);
  initGetVL(nullptr);
  initGetPL(setShade);
  initGetLL(putCompLLAct, cmdLights);
  if (cmdLights != nullptr && putCurrLL(filter->dstStream, 0, 0, 1) != 0) ourExit(kFilterRunExit);
  initGetCAM(putCAMPac, nullptr);

  initPutAL();
  initPutVL();
  putAllVL();
  initPutPL();
  initPutLL();
  initPutFA();

  if (filterPackets(filter, kActions, &cmd->options) != 0) ourExit(kFilterRunExit);

  freeGetAL();
  freeGetVL();
  freeGetPL();
  freeGetLL();
  freeGetCAM();
  freeGetFA();
  freePutAL();
  freePutVL();
  freePutPL();
  freePutLL();
  freePutFA();
  freeAttrTypes();
  freePacketFilter(filter);
  freeFacetAttrList();
  freeTblDictionary(tables);
  return polyListError() == 2 ? kNothingShadedExit : 0;
}
