// fdk's hand-over to its resident part. To run a program, fdk replaces
// itself with the small resident program (fdk-resident), which starts the
// program, waits for it and starts fdk again with what is needed to read on:
// the batch file and the offset behind the line that ran, ECHO, the current
// drive and the directory of every drive, and the batch language's state
// (parameters, CALL chain, a FOR in progress, names SET, ERRORLEVEL). So while the program runs, no more
// of fdk stays in memory than COMMAND.COM's resident part did.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

namespace batch {

// A FOR in progress: the items still to run, each through `command`.
struct ForLoop {
  char var = 0;
  bool quiet = false;  // the FOR line began with @
  std::string command;
  std::vector<std::string> items;
  bool operator==(const ForLoop&) const = default;
};

// A batch file that CALLed another and waits for it to end.
struct BatchFrame {
  std::string host, dos;  // the batch file
  size_t offset = 0;      // where it reads on
  bool echo = true;       // ECHO as it was at the CALL
  std::vector<std::string> args;  // %0 on, as SHIFT left them
  ForLoop forLoop;                // a FOR whose command was the CALL
  bool operator==(const BatchFrame&) const = default;
};

// What goes over to the resident part and comes back.
struct ResumeState {
  std::string batchHost;  // the batch file, resolved once per run
  std::string batchDos;   // its DOS path, to resolve again should it move
  size_t offset = 0;      // where the next line starts
  bool echo = true;
  char drive = 'C';
  std::vector<dos::Machine::DirState> dirs;
  std::string program;        // what was started, as a message names it
  bool interrupted = false;   // a Ctrl-C came before or while the program ran
  bool dosboxNotice = false;  // the terminal has been told how DOSBox draws there
  int execError = 0;          // the errno of a program that could not start
  int namesFd = -1;           // the machine's folder names (Machine::SaveNames), or -1
  // The batch language's state (the environment itself goes over as the
  // process's own).
  std::vector<std::string> args;     // %0 on, as SHIFT left them
  ForLoop forLoop;                   // a FOR in progress in the current batch
  std::vector<BatchFrame> callers;   // the CALL chain, outermost first
  int level = 0;                     // ERRORLEVEL; the resident part gives the program's
  std::vector<std::string> setNames; // the names SET in this run, for DOS programs
  bool dosPathSet = false;           // PATH was SET in this run: a DOS path list
  std::string dosPath;
};

// The first argument of fdk started again by its resident part.
inline constexpr std::string_view kResumeFlag = "--resume-batch";

// fdk's arguments for taking up `state` (argv[1] on).
std::vector<std::string> ResumeArguments(const ResumeState& state);
// Reads them back, with what the resident part added; false when they do
// not hold a state.
bool ParseResume(const std::vector<std::string_view>& args, ResumeState& state);

// A descriptor that holds `bytes` and outlives exec, for namesFd; -1 when
// none can be made.
int HoldNames(const std::string& bytes);
// What such a descriptor holds; closes it.
std::string TakeNames(int fd);

// The resident program that belongs to the fdk at `self`: beside it, or in
// ../libexec/flikdeck; "" when there is none.
std::string FindResident(const std::string& self);
// This program's own path (/proc/self/exe), or "".
std::string SelfPath();

// Blocks every signal while it lives: over the two replacements no signal
// may be lost or acted on by the wrong program. The resident part and fdk
// started again take them up.
class BlockedSignals {
 public:
  BlockedSignals();
  ~BlockedSignals();
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

 private:
  unsigned char old_[128];  // a sigset_t
};

// A child as the resident part is to start it, or to take over.
struct Child {
  std::vector<std::string> argv;
  std::string cwd;         // "" keeps ours
  int out = -1, err = -1;  // its standard output and error; -1 keeps ours
  std::string cleanup;     // a folder of the run's own, removed once it has ended
  std::string after;       // written to our standard output once it has ended
  int running = 0;         // the pid of a child already started by us, or 0
  std::string modes;       // for a running child: the terminal's modes before it, in hex
};

// Replaces this process with the resident part, which starts `child` (or
// takes the running one over), waits for it and then starts `self` with
// `state`. Call it with the signals blocked. Returns only when the
// replacement failed; then nothing has changed.
void HandOver(const std::string& resident, const std::string& self, const ResumeState& state,
              const Child& child);

}  // namespace batch
