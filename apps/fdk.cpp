// fdk: runs FDK.BAT (or the batch file named) the way the DOS command
// interpreter does, on the DOS machine of FlikDeck.
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

#include "batch/interpreter.h"
#include "batch/transient.h"
#include "dos/dos.h"
#include "host/process_runner.h"

namespace {

// PAUSE: one key from the terminal, without echo or line buffering.
void WaitKey() {
  char c;
  termios saved;
  bool tty = ::isatty(0) && ::tcgetattr(0, &saved) == 0;
  if (tty) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSANOW, &raw);
  }
  [[maybe_unused]] ssize_t n = ::read(0, &c, 1);
  if (tty) ::tcsetattr(0, TCSANOW, &saved);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << "Usage: fdk [BATCHFILE]\n"
                 "Runs a DOS batch file (FDK.BAT in the current directory by default) the way\n"
                 "the DOS command interpreter does: line by line, reading the file anew from\n"
                 "the remembered offset after every command, so that FlikDeck's Memory\n"
                 "Economy Mode works. Drives: C: is the host's /, more from FDK_DRIVES\n"
                 "(D=/media/cd,E=/srv/anims). DOS programs run in DOSBox (dosbox on the PATH\n"
                 "or the command in FDK_DOSBOX).\n";
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "fdk (FlikDeck) 2.1\n";
    return 0;
  }
  auto machine = dos::Machine::FromEnvironment(std::cerr);
  auto sink = [](const std::string& line) { std::cout << line << std::endl; };
  machine->SetConsoleSink(sink);
  host::ProcessRunner runner(sink);
  machine->SetRunner(&runner);
  // Only a small resident part of the interpreter stays while a program runs.
  runner.SetWhileRunning([] { batch::ReleaseTransientPages(); });
  batch::Interpreter interpreter(*machine, std::cout, WaitKey);
  return interpreter.Run(argc > 1 ? argv[1] : "FDK.BAT");
}
