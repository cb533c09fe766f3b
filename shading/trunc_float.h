#pragma once
// The conversion lives beside the fixed-point formats of the scene records.
#include "scene/trunc_float.h"
