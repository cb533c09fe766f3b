#pragma once
// Scenes of opaque, flat, non-overlapping triangles whose exact box-filtered
// pictures are known (exact_area.h): a fan of wedges at every angle, bands
// bounded by near-horizontal edges, and a jittered triangle mesh.
#include <string>
#include <vector>

#include "examples/scene_writer.h"

enum class SyntheticKind { fan, bands, mesh };

struct SyntheticInfo {
  SyntheticKind kind;
  const char* name;
};
inline constexpr SyntheticInfo kSyntheticScenes[] = {
    {SyntheticKind::fan, "fan"},
    {SyntheticKind::bands, "bands"},
    {SyntheticKind::mesh, "mesh"},
};

// The scene laid out for a width x height raster.
std::vector<scene_writer::ListPlan> syntheticScene(SyntheticKind kind, int width, int height);
// Writes it as a packet file; false with a message on failure.
bool writeSyntheticScene(SyntheticKind kind, int width, int height, const std::string& path);
