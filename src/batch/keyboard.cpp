#include "batch/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "host/running_child.h"

namespace batch {
namespace {

volatile sig_atomic_t g_interrupted = 0;
// While a key is read the terminal is in single-key mode; a signal that ends
// us puts back the modes kept here first.
volatile sig_atomic_t g_keyMode = 0;
termios g_saved;

constexpr int kEnding[] = {SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM,
                           SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

void OnInterrupt(int) { g_interrupted = 1; }

void OnEnding(int sig) {
  // Without a resident part the program runs beside us: it ends first.
  host::EndRunningChild();
  if (g_keyMode) ::tcsetattr(0, TCSANOW, &g_saved);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void Take(int sig, void (*handler)(int)) {
  struct sigaction sa {
  }, old{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a read waiting for a key ends at Ctrl-C
  if (::sigaction(sig, &sa, &old) == 0 && old.sa_handler == SIG_IGN)
    ::sigaction(sig, &old, nullptr);  // ignored by whoever started us: it stays so
}

}  // namespace

TerminalKeyboard::TerminalKeyboard() {
  Take(SIGINT, OnInterrupt);
  for (int sig : kEnding) Take(sig, OnEnding);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void (*TerminalKeyboard::InterruptHandler())(int) { return OnInterrupt; }

bool TerminalKeyboard::IsTerminal() const { return ::isatty(0) == 1; }

bool TerminalKeyboard::TakeInterrupt() {
  bool was = g_interrupted != 0;
  g_interrupted = 0;
  return was;
}

bool TerminalKeyboard::Interrupted() const { return g_interrupted != 0; }

void TerminalKeyboard::NoteInterrupt() { g_interrupted = 1; }

int TerminalKeyboard::ReadKey() {
  // SIGINT stays blocked but while ppoll waits, so that one coming just
  // before the wait still ends it.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  bool tty = ::isatty(0) == 1 && ::tcgetattr(0, &g_saved) == 0;
  if (tty) {
    termios raw = g_saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_keyMode = 1;
    ::tcsetattr(0, TCSANOW, &raw);
  }
  int key = Keyboard::kEnd;
  for (;;) {
    if (g_interrupted) {
      key = Keyboard::kInterrupt;
      break;
    }
    pollfd p{0, POLLIN, 0};
    int r = ::ppoll(&p, 1, nullptr, &old);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    unsigned char c;
    ssize_t n = ::read(0, &c, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n == 1) key = c;
    break;
  }
  if (tty) {
    ::tcsetattr(0, TCSANOW, &g_saved);
    g_keyMode = 0;
  }
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  return key;
}

}  // namespace batch
