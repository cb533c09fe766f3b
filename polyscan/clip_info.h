#pragma once
#include <cstdint>

#include "polyscan/matrix.h"
#include "runtime/object.h"
#include "scene/clip_info_io.h"
#include "scene/packet.h"

struct Skeleton;

// The projection that produced the device coordinates, and the view
// rotation. Packet body (major 14): the layout in scene/clip_info_io.h.
struct ClipInfo : Object {
  float projection;  // 0.0 parallel, anything else perspective
  float screenxsize, screenysize;  // carried
  float xScale, yScale, zScale;
  float xOffset, yOffset, zOffset;
  float texScale;
  Matrix4 viewMatrix;
};

ClipInfo* newClipInfo();
void freeClipInfo(Object* clipInfo);
// The values in force when a file has no clipping information.
void setDefaultClipInfo(ClipInfo* ci, float screenxsize, float screenysize);

// One body; the packet header already consumed. Null when it cannot be read.
ClipInfo* getClipInfoPac(Stream* src);
// The bytes of a body, for writers and tests.
void encodeClipInfo(const ClipInfo* ci, uint8_t bytes[ci_at::size]);

// Packet action (major 14): replaces the current record until the first
// polygon list arrives; later ones are read and dropped. 0, or 1 when the
// body cannot be read.
int setupClipInfo(Stream* src, Stream* dst, const PacketHeader* header, void* frame);

// Screen-to-eye values for the raster, and a view rotation of unit scale.
void processClipInfo(Skeleton* skeleton);

// Makes ci the skeleton's current record (one reference) and processes it.
void installClipInfo(Skeleton* skeleton, ClipInfo* ci);
