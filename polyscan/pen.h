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

struct EdgeEntry;

// Expands an edge entry into a PEN on its first line and makes that active
// (enterPEN); the entry's reference to its polygon list information goes.
void peysm2PE(Frame* frame, const EdgeEntry* entry);
// Fetches the vertex values an entry will copy into its PEN.
void fetchEdgeEntry(const EdgeEntry* entry);
// Places the PEN's values on the current line and pushes its edge onto the
// entering band.
void enterPEN(Frame* frame, void* pen);

// Builds, top line first, the attribute of every edge entry still filed, so
// that frames rendering at the same time only read the attribute lists.
void resolveEdgeAttrs(Frame* frame);

// Releases the shader and returns the PEN to its pool.
void freePEN(RenderPools* pools, void* pen);
// Fills the span between two edges from their PENs' current values.
void spanPEN(Skeleton* skeleton, OutputDesc* od, Span* span, void* left, void* right);
