#pragma once
// The fixed-point formats live with the scene records that carry them.
#include "scene/fix_point.h"
