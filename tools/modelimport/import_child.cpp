// tavelle-import-child: the import library run apart from the program that
// asked for the model, within its limits; the model goes back over the pipe
// it was given. Started by the importing programs, not by hand.
#include "importer/isolated_import.h"

int main(int argc, char** argv) { return runImportHelper(argc, argv); }
