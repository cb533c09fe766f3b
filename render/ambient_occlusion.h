#pragma once
// Ambient occlusion of a model's corners: rays over each corner's
// hemisphere, cast through Embree against the model's own triangles.
#include <vector>

#include "importer/model_load.h"

// The share of each corner's hemisphere (cosine-weighted) that the model's
// triangles hide within reach, in occlusion[3 * tri + corner]. Corners at
// the same place with the same normal form one group and get one value, so
// that a surface's neighbouring triangles meet smoothly. Rays follow one
// fixed sequence, so the same model always gives the same shares, whatever
// the threads. Corners with a zero normal stay 0. back: the hemispheres
// about the reversed normals instead. 0, or 1 when the ray tracer cannot be
// set up.
int cornerOcclusion(const Model& model, int rays, float reach, int threads, std::vector<float>* occlusion,
                    bool back = false);
