#pragma once
#include <cstdint>

#include "shading/shader.h"

// What every init method starts with: no tables, the built-in highlight
// table, the projection and the run-time lights (null: none).
void initTableShader(Shader* shader, int parallel, RTLightList* rtLights);

// Loads the tables of the shader's table list (each file once, shared by
// every attribute naming it) and hooks them up by usage. A table that does
// not load is marked LOAD_FAILED and left out.
void getShaderTables(Shader* shader, Dictionary* tables = nullptr);

// 4096 - hiliteLen x 4096 / hiliteScale; a scale of 0 or below lets no
// cosine reach a highlight.
int16_t hiliteMinOf(int16_t hiliteLen, int32_t hiliteScale);

// The spot light loader of the run-time light list: loads the falloff table
// of the attribute and of every table attribute of its chain. 0, or 1 when
// one of them does not load.
int loadSpotTables(Attribute* tableAttr);
