#pragma once
#include <cstdint>

#include "runtime/dictionary.h"
#include "scene/poly_list.h"
#include "scene/rt_light_list.h"
#include "shading/shader.h"

// The shader object of a polygon through the given attribute list and facet
// array, or null (with the message) when the attribute is not a shader.
Shader* polygonShaderObject(AttrList* al, const HomArray* facetArray, int attrIndex);

// The attribute index behind facet links; the chain has been checked by the
// attribute lookup before.
int resolveAttrIndex(const HomArray* facetArray, int attrIndex);

// Initialises the shader once per call of a shading step: done holds one
// flag per attribute index. Ends the program when the shader cannot be set up.
void initShaderOnce(Shader* shader, int parallel, RTLightList* lights, Dictionary* tables, uint8_t* done, int index);

// The shader's colour at vertex v of a baked vertex list: its point method
// fed with the vertex values (4.12 vectors, intensities, cosines as 16.16).
void vertexColour(Shader* shader, const VertList* vl, int v, uint8_t colour[4]);
