#include "litbake/desc_fields.h"
#include "litbake/facet_shade.h"
#include "runtime/error.h"
#include "shading/table.h"

int isTextured(AttrList* al, const AttrDesc* d) {
  int index = descLink(d);
  // A chain longer than the list must loop: as corrupt as a bad index.
  for (int steps = 0; index != -1; ++steps) {
    if (index < -1 || index >= al->numAttrs || steps > al->numAttrs) {
      Error("isTextured: illegal attribute chain\n");
      return 1;
    }
    const AttrDesc* t = al->entries[index].desc;
    if (t == nullptr) return 0;
    if (isTextureDesc(t, TU_TEXTURE)) return 1;
    if (!descHasLink(descType(t))) return 0;
    index = descLink(t);
  }
  return 0;
}
