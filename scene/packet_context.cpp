/*
 * Ends and restarts a run's packet state, with freePacketContext as the one place that lets go of
 * it.
 */
#include "scene/packet_context.h"

PacketContext::~PacketContext() { freePacketContext(this); }

void initPacketContext(PacketContext* ctx, void* argument) {
  // Records left from an earlier run are released before the context is reused.
  freePacketContext(ctx);
  ctx->argument = argument;
}

void freePacketContext(PacketContext* ctx) {
  freeGetAL(ctx);
  freeGetVL(ctx);
  freeGetFA(ctx);
  freeGetPL(ctx);
  freeGetLL(ctx);
  freeGetCAM(ctx);
  freePutAL(ctx);
  freePutVL(ctx);
  ctx->alWriter.putAll = 0;
  ctx->vlWriter.putAll = 0;
  ctx->argument = nullptr;
}
