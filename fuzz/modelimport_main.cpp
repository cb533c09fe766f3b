// modelimport's own main file under another name, for its harness.
#define main modelimportMain
#include "tools/modelimport/main.cpp"
