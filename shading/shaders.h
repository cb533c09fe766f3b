#pragma once
#include "scene/attr_list.h"
#include "shading/shader.h"

// One constructor per shader model, all (attribute list, descriptor).
using NewShaderFn = Shader* (*)(AttrList* list, const AttrDesc* desc);

Shader* newFlatShader(AttrList* list, const AttrDesc* desc);
Shader* newGourShader(AttrList* list, const AttrDesc* desc);
Shader* newPhongShader(AttrList* list, const AttrDesc* desc);
Shader* newMetalShader(AttrList* list, const AttrDesc* desc);
Shader* newEnvShader(AttrList* list, const AttrDesc* desc);
Shader* newShadowShader(AttrList* list, const AttrDesc* desc);
Shader* newCInterpShader(AttrList* list, const AttrDesc* desc);

// The constructor of a shader ID; an unknown ID gets the flat one.
NewShaderFn getNewShaderMth(int id);

// The attribute-type converter of ATTR_SHADER descriptors.
Attribute* descToShader(AttrList* list, const AttrDesc* desc);
