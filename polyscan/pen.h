#pragma once
#include <cstdint>

#include "scene/fix_point.h"
#include "polyscan/render_pools.h"
#include "shading/passive_edge.h"

struct BlockMgr;
struct Frame;
struct OutputDesc;
struct Shader;
struct Skeleton;
struct Span;

void initPEMgrs(PENPools* pools, int32_t firstCount, int32_t nextCount);
// Fewer than 2 or more than 20 variables end the program with code 50.
void pickPEMgr(PENPools* pools, int n);
void freePEMgrs(PENPools* pools);

// Y-sort methods: expand an edge entry into a PEN on its first line, and
// make a PEN active on the current line.
void peysm2PE(Frame* frame, void* entry);
void enterPEN(Frame* frame, void* pen);

// Builds, top line first, the attribute of every edge entry still filed, so
// that frames rendering at the same time only read the attribute lists.
void resolveEdgeAttrs(Frame* frame);

// Edge methods of the active list.
void bumpPEN(Skeleton* skeleton, void* pen, uint16_t* flags, Fix1616* x);
void freePEN(RenderPools* pools, void* pen);
void spanPEN(Skeleton* skeleton, OutputDesc* od, Span* span, void* left, void* right);
