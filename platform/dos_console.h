#pragma once
// The keyboard as the programs see it: "is a key waiting" and "read one key
// without waiting". Standard input stands for the console. When it is a
// terminal, key polling puts it into non-canonical, no-echo mode until
// restoreKeyboard (which also runs at exit and on fatal signals); when it is
// not a terminal no key is ever waiting.

bool dosKeyWaiting();        // check standard input status
int dosDirectConsoleInput();  // one waiting character, or -1 when none
void startKeyPolling();      // raw mode on a terminal, restored at exit
void restoreKeyboard();      // back to the mode found at startKeyPolling
