#pragma once
#include <cstdint>

// What every packet action of the pre-shader receives as its argument.
struct ShadeOptions {
  int16_t flipNormals = 0;  // -f: negate vertex normals before lighting
  int16_t normalize = 1;    // -n clears: normalise vertex normals
  int16_t allFacets = 0;    // -P: facet-shade every polygon
  int16_t facetVars = 0;    // -S: keep averaged shading values in facets
};
