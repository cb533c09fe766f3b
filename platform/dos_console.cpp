/*
 * Answers key questions with a zero-timeout poll of standard input followed by a one-byte read.
 * Polling mode first saves the terminal's settings; the saved flag then tells restoreKeyboard
 * whether there is anything to put back. Exit and signal hooks are installed on the first start
 * only.
 */
#include "platform/dos_console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <initializer_list>

namespace {
struct KeyboardState {
  bool saved = false;
  bool handlersInstalled = false;
  termios original{};
};
KeyboardState gKeyboard;

bool inputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

void restoreOnSignal(int sig) {
  restoreKeyboard();
  // With the default action back in place, the raised signal ends the process as that signal would
  // have done.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}
}  // namespace

bool dosKeyWaiting() {
  if (!inputIsTerminal()) return false;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

int dosDirectConsoleInput() {
  if (!dosKeyWaiting()) return -1;
  unsigned char c = 0;
  return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

void startKeyPolling() {
  if (!inputIsTerminal() || gKeyboard.saved) return;
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) != 0) return;
  gKeyboard.original = t;
  gKeyboard.saved = true;
  if (!gKeyboard.handlersInstalled) {
    gKeyboard.handlersInstalled = true;
    std::atexit(restoreKeyboard);
    // Only take over signals nobody else handles (a program's own break
    // handler exits through atexit, which restores as well).
    for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGABRT}) {
      auto previous = std::signal(sig, restoreOnSignal);
      if (previous != SIG_DFL) std::signal(sig, previous);
    }
  }
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // VMIN and VTIME both 0 make read return at once, with 0 bytes when no key is there.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

void restoreKeyboard() {
  if (!gKeyboard.saved) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &gKeyboard.original);
  gKeyboard.saved = false;
}
