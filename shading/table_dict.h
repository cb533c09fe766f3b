#pragma once
#include "runtime/dictionary.h"

// The tables loaded so far, by file name, so that every table file is read
// once however many attributes name it. Created by the renderer's set-up.
Dictionary* tblDictionary();
void newTblDictionary();   // 20 and 20 entries a chunk, keys compared with strcmp
void freeTblDictionary();
