/*
 * Polls the keyboard through standard input without blocking. One saved terminal mode is shared by
 * the start, the restore, the exit routine and the signal handler, and its saved flag tells
 * whether there is anything to put back.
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
  // Stays set after a restore, so polling can start again without registering the handlers twice.
  bool handlersInstalled = false;
  termios original{};
  void (*previous[NSIG])(int) = {};  // a program's own handler, run after the restore
};
KeyboardState gKeyboard;

bool inputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

void restoreOnSignal(int sig) {
  restoreKeyboard();
  void (*previous)(int) = sig > 0 && sig < NSIG ? gKeyboard.previous[sig] : nullptr;
  if (previous != nullptr) {
    previous(sig);
    return;
  }
  // Raising the signal again under its default action lets the parent process see the real cause
  // of the end.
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
  // The byte is unsigned, so 0xFF comes back as 255 and not as the -1 for no key.
  return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

void startKeyPolling() {
  // A second start must not save the raw mode as the original.
  if (!inputIsTerminal() || gKeyboard.saved) return;
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) != 0) return;
  gKeyboard.original = t;
  gKeyboard.saved = true;
  if (!gKeyboard.handlersInstalled) {
    gKeyboard.handlersInstalled = true;
    std::atexit(restoreKeyboard);
    // An ignored signal stays ignored; a program's own handler runs after
    // the restore.
    for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGABRT}) {
      auto previous = std::signal(sig, restoreOnSignal);
      if (previous == SIG_IGN || previous == SIG_ERR) {
        std::signal(sig, previous == SIG_IGN ? SIG_IGN : SIG_DFL);
      } else if (previous != SIG_DFL) {
        gKeyboard.previous[sig] = previous;
      }
    }
  }
  // ISIG is left alone, so Ctrl-C still raises SIGINT.
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

void restoreKeyboard() {
  if (!gKeyboard.saved) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &gKeyboard.original);
  gKeyboard.saved = false;
}
