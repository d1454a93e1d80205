// fdk's batch interpreter: runs a batch file the way the DOS command
// interpreter does. It reads one line from the remembered byte offset,
// remembers the offset behind it, runs the line and reads on from the file
// as it then stands on disk; so a program that rewrites the batch file behind
// the line that started it decides what runs next.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/echo.h"
#include "batch/handover.h"
#include "batch/keyboard.h"
#include "batch/lines.h"
#include "dos/dos.h"

namespace batch {

class Interpreter {
 public:
  // `out` receives what the interpreter writes (echo, messages), shown as
  // glyphs (`utf8` as Echo takes it); `keys` answers PAUSE and the Ctrl-C
  // question. The machine's console lines go to `out` too.
  Interpreter(dos::Machine& machine, std::ostream& out, Keyboard& keys, int utf8 = 1);

  // Runs the batch file named by a DOS path until it ends, with `args` as
  // %1 on (%0 is the path as given). The exit code: 0 when the batch ran to
  // its end (or a GOTO found no label, or EXIT); 1 when the batch file could
  // not be opened, or the user ended it at Ctrl-C.
  int Run(std::string_view batchPath, const std::vector<std::string>& args = {});
  // Goes on with a batch after a program, in a new process (see handover.h).
  int Resume(const ResumeState& state);

  // Runs one command line as the interpreter would inside a batch.
  void RunLine(std::string_view line);

  bool EchoOn() const { return echo_; }
  // A line of the machine's own (a runner's notice), shown on the console.
  void ConsoleLine(const std::string& line);

  // Hands the program being started over to the resident program `resident`
  // (fdk started again is `self`); see handover.h. Called by the runner in
  // place of starting the child; returns only when the hand-over failed.
  void SetResident(std::string resident, std::string self);
  void HandOver(const Child& child);
  // What goes over while the program being started runs, `argv0` being the
  // host program that runs it (DOSBox, for a DOS program).
  ResumeState Snapshot(const std::string& argv0) const;

 private:
  int Loop();
  bool ReadNext(LineRead& line);
  bool AskTerminate();
  void WaitAfterFailure();
  bool Goto(std::string_view label);
  // One command, after expansion: its redirections, then what it is.
  void RunCommand(std::string_view command, bool quiet);
  void Dispatch(std::string_view line, bool quiet);
  void RunProgram(std::string_view name, std::string_view tail, bool call);
  void RunIf(std::string_view rest, bool quiet);
  void RunFor(std::string_view rest, bool quiet);
  void RunForItem();
  void RunSet(std::string_view rest);
  void RunType(std::string_view rest);
  void StartBatch(const std::string& dos, const std::string& host, std::string_view typed,
                  std::string_view tail, bool call);
  void EndBatch();
  bool Exists(std::string_view name) const;
  std::optional<std::string> Variable(std::string_view name) const;
  // Where a command's output goes: the console, or a redirection's file.
  void Say(std::string_view text);
  void SayRaw(std::string_view bytes);
  bool redirected() const { return outFd_ != -1 || toNul_; }
  struct Found {
    std::string dos;      // the DOS path, or the host path of a program on the host PATH
    std::string host;     // its host path
    std::string asFound;  // the name as it was found (relative names stay relative)
    bool batch = false;
    bool native = false;  // found on the host PATH: runs as a native program
  };
  bool FindProgram(std::string_view name, Found& found);
  bool FindDos(std::string_view name, Found& found);
  bool FindNative(std::string_view name, Found& found);
  std::vector<std::pair<std::string, std::string>> DosEnvironment() const;
  bool InsideADrive(const std::string& host) const;
  void Prompt();

  dos::Machine& machine_;
  Echo echo_out_;
  Keyboard& keys_;
  bool echo_ = true;
  std::string batchDos_;  // the batch file being run, as a DOS path
  LineSource source_;     // and as the host file resolved from it
  size_t offset_ = 0;     // where the next line starts
  bool ended_ = false;    // the batch ends after the current line
  int exitCode_ = 0;
  size_t consoleLines_ = 0;  // lines the machine said (a runner's reason)
  Found running_;            // the program being started
  std::string resident_, self_;
  // The batch language.
  std::vector<std::string> args_;     // %0 on
  ForLoop for_;                       // a FOR in progress in this batch
  size_t forNext_ = 0;                // its next item
  std::vector<BatchFrame> callers_;   // the CALL chain, outermost first
  int level_ = 0;                     // ERRORLEVEL
  std::vector<std::string> setNames_; // names SET in this run (upper case)
  bool dosPathSet_ = false;           // PATH was SET: a DOS path list
  std::string dosPath_;
  int outFd_ = -1;                    // a redirection's file while a command runs
  bool toNul_ = false;                // ... or NUL
  int inFd_ = -1;                     // the file of "<"
  std::string inHost_, outHost_;      // the host files of "<" and ">"
};

}  // namespace batch
