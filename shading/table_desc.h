#pragma once
#include <cstdint>

#include "scene/attr_desc.h"
#include "scene/attr_list.h"
#include "shading/table.h"

// Table descriptor (type ATTR_TABLE): the common header, usage, table flags,
// three size and three origin floats, then the file name NUL-terminated and
// padded to an even length.
namespace td_at {
inline constexpr int usage = 10, tableFlags = 12, size = 14, origin = 26, name = 38;
}
inline constexpr int32_t kTableDescFixed = td_at::name;

inline int16_t tdUsage(const AttrDesc* d) { return le::loadI16(descBytes(d), td_at::usage); }
inline uint16_t tdTableFlags(const AttrDesc* d) { return le::loadU16(descBytes(d), td_at::tableFlags); }
inline float tdSize(const AttrDesc* d, int i) { return le::loadF32(descBytes(d), size_t(td_at::size + 4 * i)); }
inline float tdOrigin(const AttrDesc* d, int i) { return le::loadF32(descBytes(d), size_t(td_at::origin + 4 * i)); }

// 38 + the name's bytes with its NUL, rounded up to an even number.
int32_t tableDescLength(const char* name);

// A new descriptor owned by the caller (header flags ATTR_OWNED).
AttrDesc* newTableDesc(int16_t usage, uint16_t tableFlags, const float size[3], const float origin[3],
                       const char* name, int16_t link);
// A copy of desc's 38-byte fixed part with name appended and the length set;
// owned by the caller.
AttrDesc* addNameToTD(const AttrDesc* desc, const char* name);

// The attribute-type converter of ATTR_TABLE descriptors.
Attribute* descToTableAttr(AttrList* list, const AttrDesc* desc);
using NewTDFn = TableAttr* (*)(AttrList* list, const AttrDesc* desc);
NewTDFn getNewTDMth(int usage);
// Every usage builds the same attribute; its table is loaded on first use.
TableAttr* newUniformTD(AttrList* list, const AttrDesc* desc);
void freeTableAttr(Object* attr);
