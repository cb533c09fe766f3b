// tavelle-render's own main file under another name, for its harness.
#define main renderMain
#include "tools/render/main.cpp"
