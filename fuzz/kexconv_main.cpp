// kexconv's own main file under another name, for its harness.
#define main kexconvMain
#include "tools/kexconv/main.cpp"
