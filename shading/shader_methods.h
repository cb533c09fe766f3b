/*
 * Declares methods that fit the init, stuffSpan and point pointers of Shader. For a span, the
 * stuff method loads the variables from the two edges, then the point method turns them into a
 * colour and a filter for each record.
 */
#pragma once
#include <cstdint>

#include "shading/shader.h"

// The methods of the flat, gouraud, cinterp and environment models.
int initFlatShader(Shader* shader, int parallel, RTLightList* rtLights, int loadTables, Dictionary* tables);

int initGourShader(Shader* shader, int parallel, RTLightList* rtLights, int loadTables, Dictionary* tables);
void stuffGourSpan(Span* span, const PEN* left, const PEN* right);
// shadeSpan passes a, b and c as span variables 0, 3 and 13, or with FACET as facet words 0, 3 and
// 6 shifted into the integer half.
void gourPoint(Shader* shader, const Fix1616* a, const Fix1616* b, const Fix1616* c, RTLight* lights, int count,
               uint8_t colourOut[4], uint8_t filterOut[4]);

int initCInterpShader(Shader* shader, int parallel, RTLightList* rtLights, int loadTables, Dictionary* tables);
void stuffCInterpSpan(Span* span, const PEN* left, const PEN* right);
void cinterpPoint(Shader* shader, const Fix1616* a, const Fix1616* b, const Fix1616* c, RTLight* lights,
                  int count, uint8_t colourOut[4], uint8_t filterOut[4]);

int initEnvShader(Shader* shader, int parallel, RTLightList* rtLights, int loadTables, Dictionary* tables);
void stuffEnvSpan(Span* span, const PEN* left, const PEN* right);
void envPoint(Shader* shader, const Fix1616* a, const Fix1616* b, const Fix1616* c, RTLight* lights, int count,
              uint8_t colourOut[4], uint8_t filterOut[4]);
