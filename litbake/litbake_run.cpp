/*
 * Runs one pre-shading pass: packets are read from a filter's input, handed to the action their
 * type selects, and written to its output. runLitbakeFilter sets up the lights, attribute types,
 * readers and writers before filterPackets starts. The actions share one BakeContext, through
 * which the polygon lists' outcome comes back as the exit code.
 */
#include "litbake/litbake_run.h"

#include <cstdlib>

#include "litbake/bake_context.h"
#include "litbake/facet_shade.h"
#include "litbake/pre_shade.h"
#include "runtime/exit.h"
#include "runtime/timer.h"
#include "scene/attr_types.h"
#include "scene/packet_context.h"
#include "scene/packet_filter.h"
#include "scene/rt_light_list.h"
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

namespace {
// The readers, writers, filter and tables of one run, in the order they go.
void freeRun(BakeContext* bake, PacketFilter* filter, Dictionary* tables) {
  // The table dictionary goes last, since bake holds a pointer to it.
  freePacketContext(&bake->packets);
  freeAttrTypes();
  freePacketFilter(filter);
  freeBakeContext(bake);
  freeTblDictionary(tables);
}
}  // namespace

int runLitbake(LitbakeCommand* cmd) {
  PacketFilter* filter = newPacketFilter(cmd->inName, cmd->outName, cmd->match);
  if (filter == nullptr) ourExit(kFilterSetupExit);
  return runLitbakeFilter(filter, cmd);
}

// Takes over the filter: freeRun releases it whether the filtering succeeds or fails, so the
// caller must not use it afterwards.
int runLitbakeFilter(PacketFilter* filter, LitbakeCommand* cmd) {
  BakeContext bake;
  initBakeContext(&bake, &cmd->options);
  bake.vertexHook = cmd->vertexHook;
  PacketContext* packets = &bake.packets;

  // Stays null without lights on the command line; then no light list is written ahead of the
  // input's packets.
  LightList* cmdLights = nullptr;
  if (cmd->numLights > 0) {
    cmdLights = makeLightList(cmd->numLights, cmd->lights);
    if (cmdLights == nullptr || compressLLAL(cmdLights, 1) != 0) ourExit(kLightListExit);
  }

  Dictionary* tables = newTblDictionary();
  bake.tables = tables;
  initAttrTypes();
  addAttrType(ATTR_TABLE, descToTableAttr, nullptr, nullptr);
  addAttrType(ATTR_SHADER, descToShader, nullptr, nullptr);
  setSpotTableLoader(loadSpotTables);

  initGetFA(packets, nullptr);
  initGetAL(packets, setupFacetAttrList);
  initGetVL(packets, nullptr);
  initGetPL(packets, setShade);
  initGetLL(packets, putCompLLAct, cmdLights);
  // Written before filtering starts, so the command line's lights precede everything copied from
  // the input.
  if (cmdLights != nullptr && putCurrLL(packets, filter->dstStream, 0, 0, 1) != 0) ourExit(kFilterRunExit);
  initGetCAM(packets, putCAMPac, nullptr);

  initPutAL(packets);
  initPutVL(packets);
  putAllVL(packets);
  initPutPL();
  initPutLL();
  initPutFA();

  // A failed run lets go of what it holds too (the output keeps what was
  // written before the failure).
  if (filterPackets(filter, kActions, packets) != 0) {
    freeRun(&bake, filter, tables);
    ourExit(kFilterRunExit);
  }
  // Read before freeRun lets go of the context. Only 2 is a failure: an input without polygon
  // lists leaves 1 and returns 0, as does 3.
  const int32_t outcome = bake.polyListError;
  freeRun(&bake, filter, tables);
  return outcome == 2 ? kNothingShadedExit : 0;
}
