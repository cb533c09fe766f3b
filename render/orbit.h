#pragma once
#include "importer/camera.h"
#include "render/render_args.h"

// The azimuth and elevation a preset (--view) names, in degrees: front
// looks along -z at the model's front, right (side) from +x, top from
// above with the front at the bottom, iso from front-right-above along the
// cube's diagonal.
void presetAngles(const char* preset, float* azimuth, float* elevation);

// The camera of an orbit about target with `up` as the pole: the eye at
// the azimuth (from the front, +z, towards the right, +x) and elevation,
// at the distance asked for, else at the distance where the model's
// bounding sphere, grown by the margin, fills the narrower field of view,
// over the zoom; an orthographic view is sized so (fittedHalf) whatever
// the distance. extraAzimuth turns the orbit (the turntable's frames).
CameraSpec orbitCamera(const CameraSpec& base, const OrbitArgs& orbit, Vec3 target, Vec3 boxMin, Vec3 boxMax,
                       float extraAzimuth);

// Where the automatic framing places the eye, from target along dir: the
// distance at which the bounding sphere grown by margin fills the field,
// over zoom.
float fittedDistance(const CameraSpec& spec, Vec3 boxMin, Vec3 boxMax, float margin, float zoom);

// Half the narrower side of an orthographic view that the automatic
// framing gives: the bounding sphere's radius grown by margin, over zoom.
float fittedHalf(Vec3 boxMin, Vec3 boxMax, float margin, float zoom);
