// Runs the programs that EXEC starts: native programs directly, DOS programs
// inside DOSBox.
//
// Native programs get argv[0] = the host program and the command tail split
// into arguments at blanks and tabs (runs of them separate; no quoting, no
// globbing, never through a shell), the current directory of the request and
// the shell's own environment. The child's exit code is not a DOS error: DOS
// EXEC succeeded once the program was loaded, so Run() answers kOk and keeps
// the code for LastExitStatus().
//
// One child runs at a time, in a process group of its own that is the
// terminal's foreground group while it runs, when ours was (as a job-control
// shell runs a job). While it runs, SIGINT and SIGQUIT are the child's (the
// runner lets them pass, as system() does; a SIGINT that ends the child goes
// to the interrupt handler, as if it had come to us), its pid is known to
// signal handlers through RunningChild() (host/running_child.h), and it is
// tied to us: should we die without ending it, it gets SIGTERM. A stop of
// the child stops us too, with the terminal ours and in its modes from
// before the child; a SIGTSTP sent to us goes to the child's group first,
// and our continue continues the group, in front again with its own modes.
// A script whose "#!" interpreter is missing is named in one line.
//
// DOS programs run in DOSBox: `dosbox` on the PATH, or the command in
// FDK_DOSBOX (a program, by path or by name on the PATH, optionally followed
// by arguments split at blanks; never through a shell). DOSBox gets:
//   -conf <a file of our own in a private temporary folder>: DOSBox 0.74
//         writes ~/.dosbox/dosbox-<version>.conf when it is given no -conf (or
//         one that does not exist), and so does -printconf; ours prevents that.
//   -conf ~/.dosbox/dosbox-*.conf, the user's own configuration, when there is
//         one (the highest version); it comes second so that its settings win.
//   -c lines (DOSBox takes at most 11): a MOUNT of the run's own folder under
//         the highest free letter, a CALL of the batch file FDKRUN.BAT there,
//         and EXIT. FDKRUN.BAT holds one MOUNT per drive of the machine and
//         one for the run drive (each after an unmount, in case the user's
//         [autoexec] mounted that letter), the current drive, CD to its
//         current directory, a SET line for each name the batch SET
//         (ExecRequest::environment), the program, the lines that leave its
//         return code behind, and EXIT.
//   The program is started by our loader FDKEXEC.COM (dos_loader.asm) in
//         that folder, which reads the program's path and its exact tail from
//         FDKRUN.DAT there and runs it through DOS's EXEC.
// DOSBox ends with 0 whatever the DOS program returned (even when it cannot
// start its video), so the DOS error code comes only from our own checks:
// whether DOSBox was found and started. The program's own return code, which
// ReturnCode() gives, is left in the run's folder by IF ERRORLEVEL lines, as
// a folder L1..L255 (none for 0). Without a display, DOSBox (SDL 1.2)
// draws through libcaca into the calling terminal, which works as a fallback;
// host/dosbox_session.h says where its output and complaints go, and
// host/dosbox_filter.h how its log lines are kept off the terminal.
//
// The run drive. DOSBox names the entries of a mounted folder itself: a long
// host name gets a ~N alias numbered in host directory order (our LONGNA~1
// may be its LONGNA~2), and of A.GL and a.gl one is renamed there. DOS also
// keeps paths to 79 characters, a current directory to about 64 and the tail
// to 126. So the DOS machine hands over every path that DOSBox would read
// otherwise, or that is too long for DOS, as a path on a drive of the run's
// own (as DOS's SUBST gave one; see dos/run_drive.h): the request names its
// letter (the first free one after the machine's drives) and its links,
// each named by our DOS name of the host entry. The
// runner makes that folder of links in its private temporary folder, mounts
// it under the letter, and removes it after the run (the links only; what
// they point at stays). Inside DOSBox the program then sees, for example,
// D:\LONGNA~1.GL for the file the shell listed, and D:\LONGFO~1 as its
// current directory when that folder has an alias; plain 8.3 paths of DOS
// length reach it as they are. Writes land in the real host folders: the
// links point there, and a path that names nothing yet is passed unchanged.
// Only a file written into the run drive's own root (after "CD .." from a
// linked current directory) is lost with it.
//
// Known differences inside DOSBox:
// - The lines run as a batch file: '%' is doubled so that it stays literal.
//   A .BAT program's tail goes through DOSBox's shell, where '<', '>' and
//   '|' would redirect: such a tail is refused (13, invalid data) rather
//   than letting it truncate a file. The loader passes every other tail as
//   it stands.
// - The program sees its tail with one blank in front (as COMMAND.COM gives
//   it) unless the tail already starts with a character that ends a program's
//   name (blank, TAB, ',', ';', '=', '/'): a batch line's tail, kept whole.
// - A program's redirections (outToNul, inHost, outHost) are made by the
//   loader: NUL, or links IN and OUT in the run's folder to the host files.
//   A .BAT program can only have its output go to NUL (">NUL" in DOSBox's
//   shell); a file for it is refused (13).
// - A .BAT program is started with CALL, so that EXIT still closes DOSBox.
// - Drive Z: is DOSBox's own; a machine drive Z: is not mounted, and its
//   paths reach the program through the run drive.
// - A host folder whose path holds '"' cannot be mounted: refused (3).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace host {

class ProcessRunner : public dos::Runner {
 public:
  using Sink = std::function<void(const std::string&)>;

  // `console` receives the one-line notices (no DOSBox, refused tails); an
  // empty sink writes them to standard error.
  explicit ProcessRunner(Sink console = {});

  dos::Error Run(const dos::ExecRequest& request) override;

  // How the last child ended, as a shell reports it: its exit code, 128 plus
  // the signal that ended it, or -1 when no child ran.
  int LastExitStatus() const { return lastExitStatus_; }

  // Ends a child that runs longer than this (SIGKILL) and answers 31 (general
  // failure). 0, the default, waits for as long as the child runs.
  void SetTimeLimit(int seconds) { timeLimitSeconds_ = seconds; }

  // Called once the child has started, before the wait for it (fdk gives
  // back its transient pages there).
  void SetWhileRunning(std::function<void()> hook) { whileRunning_ = std::move(hook); }

  // A child that has run for a while, as it is handed over.
  struct Launch {
    const std::vector<std::string>& argv;
    const std::string& cwd;
    int out = -1, err = -1;  // its standard output and error; -1: ours
    std::string cleanup;     // the run's own folder, to remove once it has ended; "" for none
    std::string after;       // for our standard output once it has ended (DOSBox's clearing)
    pid_t pid = 0;           // the child, started here and running
    std::string modes;       // the terminal's modes from before it started, in hex; "" for none
  };
  // Called once a child started here has run for kHandOverAfterMs without
  // ending, with every signal blocked. fdk hands the running child over to
  // its resident part there, which replaces this process; when the hook
  // returns, the wait goes on here. A child that ends sooner never costs fdk
  // a start of its own.
  static constexpr int kHandOverAfterMs = 20;
  void SetHandOver(std::function<void(const Launch&)> hook) { handOver_ = std::move(hook); }

  // An async-signal-safe handler that gets SIGINT while a child runs, instead
  // of it being let pass (SIGQUIT is let pass). nullptr: let pass.
  void SetInterruptHandler(void (*handler)(int)) { onInterrupt_ = handler; }

  // --- the pieces of a DOSBox run, for tests and diagnostics ---

  // The command that starts DOSBox: FDK_DOSBOX split at blanks, or
  // {"dosbox"}. The first word is resolved on the PATH when it has no '/'.
  // Empty when no runnable program was found.
  static std::vector<std::string> DosBoxCommand();
  // The user's own DOSBox configuration file, or "" when there is none.
  static std::string UserDosBoxConfig();
  // The -c lines for a request, or a DOS error (with `why` filled in) when the
  // request cannot be expressed on DOSBox's command line.
  // `runFolder` is the host folder of the request's run drive, if it has one.
  // With `ownDrive`, the drive of the run's own folder inside DOSBox, the
  // lines also leave the program's return code there, as a folder L1..L255.
  static dos::Error DosBoxLines(const dos::ExecRequest& request, bool unmountFirst,
                                const std::string& runFolder, std::vector<std::string>& lines,
                                std::string& why, char ownDrive = 0);
  // The batch file in the run's own folder that DOSBox runs, the loader
  // there that starts the program with its exact tail (dos_loader.asm), and
  // what the loader reads: LoaderData.
  static constexpr const char* kRunBatch = "FDKRUN.BAT";
  static constexpr const char* kLoader = "FDKEXEC.COM";
  static constexpr const char* kLoaderData = "FDKRUN.DAT";
  static constexpr const char* kLoaderIn = "IN";  // links to a redirection's files
  static constexpr const char* kLoaderOut = "OUT";
  // The program's path, its tail and its redirections, named on `ownDrive`.
  static std::string LoaderData(const dos::ExecRequest& request, char ownDrive);
  // The level a run folder holds once DOSBox has ended (fdk's resident part
  // reads it the same way): 0 when there is none.
  static int ReadLevel(const std::string& runFolder);
  int ReturnCode() const override { return returnCode_; }
  // The tail split into native arguments.
  static std::vector<std::string> SplitTail(const std::string& tail);

 private:
  dos::Error RunNative(const dos::ExecRequest& request);
  dos::Error RunDos(const dos::ExecRequest& request);
  // Starts argv[0] (a host path) in `cwd` and waits for it.
  // `there`: we work in `cwd` already, and the child need not change to it.
  dos::Error SpawnAndWait(const std::vector<std::string>& argv, const std::string& cwd,
                          int& spawnErrno, bool there = false);
  void Say(const std::string& line) const;

  Sink console_;
  int lastExitStatus_ = -1;
  static constexpr int kNotLooked = -2;
  int sharedTerminal_ = kNotLooked;  // SharedTerminal() at the first run
  int returnCode_ = 0;
  int timeLimitSeconds_ = 0;
  std::function<void()> whileRunning_;
  std::function<void(const Launch&)> handOver_;
  std::string runCleanup_, runAfter_;  // of the next child, for a hand-over
  void (*onInterrupt_)(int) = nullptr;
  int childIn_ = -1, childOut_ = -1, childErr_ = -1;  // the next child's streams; -1: ours
  bool filtered_ = false;      // the next child's standard output passes DosBoxLogFilter
  std::string filteredAfter_;  // written after it, by the filtering child
};

}  // namespace host
