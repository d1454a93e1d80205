/*
 * Runs real child processes through ProcessRunner and checks what they report: mostly small shell
 * scripts, then DOS programs inside DOSBox, and at the end the loader's bytes against its
 * assembled source. A test fills an ExecRequest, or lets dos::Machine resolve a DOS command, calls
 * Run or Exec, and then reads the file that the child wrote, the runner's error and exit status,
 * and the lines it said. Environment variables, working folder, signal handling and the way of
 * starting a child belong to the whole process, so tests change them through scope objects or put
 * them back by hand. Tests that need nasm or DOSBox are skipped without them, but fail when CI is
 * set.
 */
#include "host/process_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "host/child_start.h"
#include "host/dos_loader.h"

namespace fs = std::filesystem;

namespace host {
namespace {

// Sets (or, with nullopt, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  // An empty string and nullopt differ here: the first sets the variable to nothing, the second
  // removes it.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before setenv runs, since the text getenv points to may change or go
    // away once the variable is set again.
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // Objects in one scope are destroyed in reverse order, so two guards of the same variable still
  // end at the value from before the first.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

// A file that cannot be opened reads as "", so a missing file and an empty one look the same;
// where that matters the caller checks separately.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces any earlier contents. Without a third argument the file gets no execute bit, so scripts
// must pass kExec.
void WriteAll(const fs::path& p, const std::string& text,
              fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  // The stream is a temporary that is flushed and closed at the end of this statement. A script
  // still open for writing could not be executed.
  std::ofstream(p, std::ios::binary) << text;
  fs::permissions(p, perms);
}

// The newline ends a line rather than separating two, so "a\nb\n" gives {"a", "b"} and "" gives no
// lines. A '\r' stays at the end of its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X's in place, hence a string of our own to hand it.
    std::string templ = (fs::temp_directory_path() / "fdk-runner-XXXXXX").string();
    // Made canonical because the scripts report their folder with pwd -P, which resolves links; a
    // temporary folder reached through a link would otherwise never compare equal.
    path_ = fs::canonical(mkdtemp(templ.data()));
  }
  ~TempDir() {
    // The error_code form does not throw on a file system error, which a destructor must not let
    // out.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

constexpr auto kExec = fs::perms::owner_all;

// --- native programs ---

class NativeRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "work");
    // Records its working folder, then each argument on a line of its own.
    WriteAll(dir_.path() / "rec",
             "#!/bin/sh\npwd -P > \"$FDK_REC_OUT\"\nfor a in \"$@\"; do printf '%s\\n' "
             "\"$a\" >> \"$FDK_REC_OUT\"; done\nexit 3\n",
             kExec);
  }
  // Asks for the recorder script, run in the folder "work". Tests that run another script replace
  // hostProgram alone, so the runner's messages still speak of C:\REC.
  dos::ExecRequest Request(const std::string& tail) const {
    dos::ExecRequest r;
    r.kind = dos::ProgramKind::kNative;
    r.hostProgram = (dir_.path() / "rec").string();
    r.dosProgram = "C:\\REC";
    r.tail = tail;
    r.hostCurrentDir = (dir_.path() / "work").string();
    return r;
  }
  TempDir dir_;
};

// Programs started beside us (in our memory, on a stack of their own), by
// a vfork through clone3 (the kernel resets the handlers) or by plain vfork
// (the child resets them) for as long as it lives.
using host::detail::StartWay;
// The signal test also uses these values as indices into arrays of three, so each must stay within
// 0 to 2.
constexpr StartWay kEveryWay[] = {StartWay::kBeside, StartWay::kCloneVfork, StartWay::kVfork};
const char* NameOf(StartWay way) {
  return way == StartWay::kBeside ? "beside" : way == StartWay::kCloneVfork ? "clone3" : "vfork";
}
class StartedBy {
 public:
  explicit StartedBy(StartWay way) { host::detail::AllowStartsForTests(way); }
  // Goes back to kBeside, not to the way that was set before, so these objects are not for
  // nesting.
  ~StartedBy() { host::detail::AllowStartsForTests(StartWay::kBeside); }
};

TEST_F(NativeRunTest, TailArrivesSplitAtBlanksAndLiterally) {
  const fs::path out = dir_.path() / "out.txt";
  ScopedEnv env("FDK_REC_OUT", out.string());  // also shows the environment is passed on
  // Bait for the cases below: a shell that saw the tail would delete x for "; rm -rf x" or empty
  // it for "> x | y && z".
  WriteAll(dir_.path() / "work" / "x", "keep");
  struct Case {
    std::string tail;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"C:\\ANIMS\\SPIN.GL", {"C:\\ANIMS\\SPIN.GL"}},
      {"a b   c", {"a", "b", "c"}},
      {"  lead trail  ", {"lead", "trail"}},
      {"tab\tsep", {"tab", "sep"}},
      {"; rm -rf x", {";", "rm", "-rf", "x"}},
      {"$(touch pwned) `touch pwned2` * ?", {"$(touch", "pwned)", "`touch", "pwned2`", "*", "?"}},
      {"\"one arg\" 'two' a\\ b", {"\"one", "arg\"", "'two'", "a\\", "b"}},
      {"> x | y && z", {">", "x", "|", "y", "&&", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("tail: [" + c.tail + "]");
    ProcessRunner runner;
    // Without this, a child that never ran would leave the previous case's output to be taken for
    // its own.
    fs::remove(out);
    ASSERT_EQ(runner.Run(Request(c.tail)), dos::kOk);
    EXPECT_EQ(runner.LastExitStatus(), 3);  // the child's code is not a DOS error
    std::vector<std::string> got = Lines(ReadAll(out));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], (dir_.path() / "work").string());
    // The first line is the working folder; what remains are the arguments, none at all for an
    // empty tail.
    got.erase(got.begin());
    EXPECT_EQ(got, c.args);
  }
  EXPECT_EQ(ReadAll(dir_.path() / "work" / "x"), "keep");
  EXPECT_FALSE(fs::exists(dir_.path() / "work" / "pwned"));
  EXPECT_FALSE(fs::exists(dir_.path() / "work" / "pwned2"));
}

TEST_F(NativeRunTest, LoadFailuresAreDosErrors) {
  const fs::path d = dir_.path();
  WriteAll(d / "noexec", "#!/bin/sh\nexit 0\n");  // no execute bit
  // The literal is split because a hex escape takes every hex digit that follows, and the E and F
  // of "ELF" are such digits. The length counts 1 + 8 = 9 bytes.
  WriteAll(d / "garbage",
           std::string("\x7f"
                       "ELF junk",
                       9),
           kExec);  // not loadable
  WriteAll(d / "badinterp", "#!/nonexistent/sh\n", kExec);
  fs::create_directories(d / "folder");
  // Blanks after "#!", an argument and a DOS line end surround the path; the message must name
  // /nonexistent/interp without them.
  WriteAll(d / "badinterp2", "#!  /nonexistent/interp -x\r\n", kExec);
  struct Case {
    std::string program;
    std::string cwd;
    dos::Error want;
    std::string says;  // the runner's one line, "" for none
  } cases[] = {
      {(d / "missing").string(), (d / "work").string(), dos::kFileNotFound, ""},
      {"", (d / "work").string(), dos::kFileNotFound, ""},
      {(d / "noexec").string(), (d / "work").string(), dos::kAccessDenied, ""},
      {(d / "folder").string(), (d / "work").string(), dos::kAccessDenied, ""},
      {(d / "garbage").string(), (d / "work").string(), dos::kBadFormat, ""},
      // The script is there; what is missing is the program it names.
      {(d / "badinterp").string(), (d / "work").string(), dos::kFileNotFound,
       "Cannot start C:\\REC: its interpreter /nonexistent/sh is not there"},
      {(d / "badinterp2").string(), (d / "work").string(), dos::kFileNotFound,
       "Cannot start C:\\REC: its interpreter /nonexistent/interp is not there"},
      {(d / "rec").string(), (d / "nowhere").string(), dos::kPathNotFound, ""},
  };
  // Each way of starting has to bring a failure in the child back to us as the same DOS error, so
  // the whole table runs once for each.
  for (StartWay way : kEveryWay) {
    StartedBy startedBy(way);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.program + " in " + c.cwd + ", " + NameOf(way));
      std::vector<std::string> said;
      ProcessRunner runner([&](const std::string& line) { said.push_back(line); });
      dos::ExecRequest r = Request("");
      r.hostProgram = c.program;
      r.hostCurrentDir = c.cwd;
      EXPECT_EQ(runner.Run(r), c.want);
      // -1 says that no program ran, which sets a failed load apart from a program that ended with
      // a code of its own.
      EXPECT_EQ(runner.LastExitStatus(), -1);
      EXPECT_EQ(said,
                c.says.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.says});
    }
  }
}

TEST_F(NativeRunTest, ChildEndedBySignalOrTimeLimit) {
  // The shell sends the signal to itself. A program that ends so was still started, hence kOk, and
  // its status is 128 + 15 = 143.
  WriteAll(dir_.path() / "selfkill", "#!/bin/sh\nkill -TERM $$\n", kExec);
  // With exec, sleep takes the place of the shell, so the process killed at the limit is the
  // sleeping one and none is left behind it.
  WriteAll(dir_.path() / "hang", "#!/bin/sh\nexec sleep 30\n", kExec);
  std::vector<std::string> said;
  ProcessRunner runner([&](const std::string& line) { said.push_back(line); });

  dos::ExecRequest r = Request("");
  r.hostProgram = (dir_.path() / "selfkill").string();
  EXPECT_EQ(runner.Run(r), dos::kOk);
  EXPECT_EQ(runner.LastExitStatus(), 128 + SIGTERM);

  // Set only now, so the first run had no limit from this test.
  runner.SetTimeLimit(1);
  r.hostProgram = (dir_.path() / "hang").string();
  EXPECT_EQ(runner.Run(r), dos::kGeneralFailure);
  EXPECT_EQ(runner.LastExitStatus(), 128 + SIGKILL);
  // Both runs add to the same list, so a size of one also shows that the program ended by a signal
  // caused no message.
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("hang did not end within 1 s"), std::string::npos) << said[0];
}

TEST_F(NativeRunTest, ARunnerUsedOnInAForkedProcessStartsItsPrograms) {
  // The runner has run a program here; a process forked from us runs the
  // next with the same runner: its child must tie itself to that process.
  ScopedEnv env("FDK_REC_OUT", (dir_.path() / "out").string());
  ProcessRunner runner;
  ASSERT_EQ(runner.Run(Request("here")), dos::kOk);
  ASSERT_EQ(runner.LastExitStatus(), 3);
  // The child gets a copy of the runner together with whatever it kept from the first run, which
  // is the state under test.
  pid_t pid = fork();
  if (pid == 0) {
    dos::Error e = runner.Run(Request("forked"));
    // _exit leaves without running destructors or exit handlers; otherwise the child would delete
    // the temporary folder that the parent still reads. The result travels back as exit code 0 or
    // 1.
    _exit(e == dos::kOk && runner.LastExitStatus() == 3 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The recorder starts its file anew on each run, so "forked" on the last line can only come from
  // the second one.
  EXPECT_EQ(Lines(ReadAll(dir_.path() / "out")).back(), "forked");
}

TEST_F(NativeRunTest, ChildGetsOnlyTheStandardDescriptors) {
  const fs::path out = dir_.path() / "fds.txt";
  ScopedEnv env("FDK_REC_OUT", out.string());
  // The loop's output is redirected, so descriptor 1 is open in the shell and serves as the
  // control: it shows that the check can answer "open" at all. The second number comes from the
  // tail.
  WriteAll(dir_.path() / "fds",
           "#!/bin/sh\nfor fd in 1 \"$1\"; do [ -e /proc/self/fd/$fd ] && echo open || echo "
           "closed; done > \"$FDK_REC_OUT\"\n",
           kExec);
  int fd = open((dir_.path() / "held").c_str(), O_WRONLY | O_CREAT, 0600);  // no O_CLOEXEC
  // Also catches a failed open (-1). A number below 3 would be a standard descriptor, which the
  // child is meant to have.
  ASSERT_GE(fd, 3);
  dos::ExecRequest r = Request(std::to_string(fd));
  r.hostProgram = (dir_.path() / "fds").string();
  ProcessRunner runner;
  EXPECT_EQ(runner.Run(r), dos::kOk);
  close(fd);
  EXPECT_EQ(ReadAll(out), "open\nclosed\n");
}

// The program's signal masks from its /proc status: ignored, caught, blocked.
struct SignalMasks {
  unsigned long long ignored = 0, caught = 0, blocked = 0;
};
// Takes the three masks out of the text of a /proc status file; a mask whose line is missing stays
// 0.
SignalMasks MasksIn(const std::string& status) {
  SignalMasks m;
  std::istringstream in(status);
  for (std::string line; std::getline(in, line);) {
    unsigned long long* to = line.rfind("SigIgn:", 0) == 0   ? &m.ignored
                             : line.rfind("SigCgt:", 0) == 0 ? &m.caught
                             : line.rfind("SigBlk:", 0) == 0 ? &m.blocked
                                                             : nullptr;
    // The labels are 7 characters long, and stoull skips the tab after them.
    // "SigIgn:\t0000000000001001" gives 0x1001, the bits of signals 1 (SIGHUP) and 13 (SIGPIPE).
    if (to) *to = std::stoull(line.substr(7), nullptr, 16);
  }
  return m;
}
// The kernel's masks count from signal 1 at bit 0, so SIGPIPE (13) is 1 << 12 = 0x1000.
unsigned long long Bit(int sig) { return 1ULL << (sig - 1); }
// Does nothing; it exists so that a signal counts as caught, not ignored or default.
void NoteSignal(int) {}

TEST_F(NativeRunTest, ProgramStartsWithDefaultSignalsSaveWhatOurCallerIgnored) {
  const fs::path out = dir_.path() / "status.txt";
  ScopedEnv env("FDK_REC_OUT", out.string());
  // cat replaces the shell before it opens /proc/self, so the masks shown are those of the program
  // itself and no handler of the shell's is among them.
  WriteAll(dir_.path() / "sigs", "#!/bin/sh\nexec cat /proc/self/status > \"$FDK_REC_OUT\"\n",
           kExec);
  // As under nohup, with handlers of ours besides, and a blocked signal.
  struct sigaction ign {
  }, handler{}, oldHup{}, oldUsr1{}, oldTerm{}, oldPipe{};
  ign.sa_handler = SIG_IGN;
  handler.sa_handler = NoteSignal;
  sigaction(SIGHUP, &ign, &oldHup);
  sigaction(SIGPIPE, &ign, &oldPipe);
  sigaction(SIGUSR1, &handler, &oldUsr1);
  sigaction(SIGTERM, &handler, &oldTerm);
  sigset_t usr2, oldMask;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  sigprocmask(SIG_BLOCK, &usr2, &oldMask);
  std::ifstream self("/proc/self/status");
  std::stringstream ours;
  ours << self.rdbuf();
  // Read after the changes above, so it holds SIGHUP and SIGPIPE besides whatever this process was
  // itself started ignoring. The expected mask is computed from it rather than fixed.
  const SignalMasks before = MasksIn(ours.str());

  dos::ExecRequest r = Request("");
  r.hostProgram = (dir_.path() / "sigs").string();
  // Results are stored and judged only after the signals are restored: an ASSERT that returned
  // from inside the loop would leave the later tests with our handlers and mask.
  std::string seen[3];
  dos::Error got[3] = {};
  for (StartWay way : kEveryWay) {
    StartedBy startedBy(way);
    fs::remove(out);
    ProcessRunner runner;
    got[static_cast<int>(way)] = runner.Run(r);
    seen[static_cast<int>(way)] = ReadAll(out);
  }

  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGHUP, &oldHup, nullptr);
  sigaction(SIGPIPE, &oldPipe, nullptr);
  sigaction(SIGUSR1, &oldUsr1, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  // Makes sure the setup took hold; with nothing ignored beforehand, the comparison below could
  // pass without showing that SIGHUP is kept.
  ASSERT_NE(before.ignored & Bit(SIGHUP), 0u);
  for (StartWay way : kEveryWay) {
    SCOPED_TRACE(NameOf(way));
    ASSERT_EQ(got[static_cast<int>(way)], dos::kOk);
    const SignalMasks child = MasksIn(seen[static_cast<int>(way)]);
    // What we were started ignoring stays ignored, but the keys and a broken
    // pipe, which the program is to take as any program does.
    EXPECT_EQ(child.ignored, before.ignored & ~(Bit(SIGINT) | Bit(SIGQUIT) | Bit(SIGPIPE)));
    EXPECT_EQ(child.caught, 0u) << "no handler of ours survives the exec";
    EXPECT_EQ(child.blocked, 0u) << "nothing blocked";
  }
}

// --- DOS programs through DOSBox ---

dos::ExecRequest DosRequest(const fs::path& c, const std::string& tail) {
  dos::ExecRequest r;
  r.kind = dos::ProgramKind::kDos;
  // The program, the current folder and the mount are each given so that the host path and the DOS
  // path mean the same place: c is the root of C:. A test that changes one side must change the
  // other.
  r.hostProgram = (c / "SUB" / "TAILREC.COM").string();
  r.dosProgram = "C:\\SUB\\TAILREC.COM";
  r.tail = tail;
  r.drive = 'C';
  r.dosCurrentDir = "C:\\SUB";
  r.hostCurrentDir = (c / "SUB").string();
  r.mounts = {{'C', c.string()}};
  return r;
}

TEST(DosBoxRunTest, MissingDosBoxGivesFileNotFoundAndOneLine) {
  struct Case {
    const char* name;
    std::optional<std::string> fdkDosBox;
    std::optional<std::string> path;
  } cases[] = {
      {"setting names a missing program", "/nonexistent/dosbox -fullscreen", std::nullopt},
      {"setting names a folder", "/tmp", std::nullopt},
      {"nothing on an empty PATH", std::nullopt, ""},
      {"blank setting, empty PATH", "   ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv e1("FDK_DOSBOX", c.fdkDosBox);
    // A missing path leaves PATH as it is, whereas a missing fdkDosBox removes FDK_DOSBOX. The
    // guard is built in place only when needed, so that a single object restores PATH.
    std::optional<ScopedEnv> e2;
    if (c.path) e2.emplace("PATH", c.path);
    std::vector<std::string> said;
    ProcessRunner runner([&](const std::string& line) { said.push_back(line); });
    EXPECT_EQ(runner.Run(DosRequest("/tmp", "x")), dos::kFileNotFound);
    ASSERT_EQ(said.size(), 1u);
    // rfind from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(said[0].rfind("DOSBox is needed to run C:\\SUB\\TAILREC.COM: ", 0), 0u) << said[0];
    EXPECT_NE(said[0].find("install the dosbox package"), std::string::npos) << said[0];
    EXPECT_EQ(said[0].find('\n'), std::string::npos);
  }
}

// DOSBox's complaints go to the log in the state directory: its standard
// error always, its standard output (banner, MIXER: lines) wherever it does
// not draw the picture on our terminal. Here our standard output is no
// terminal, so with a display or without, nothing of DOSBox's reaches it
// (the terminal itself is tried end to end, in tests/fdk_test.cpp).
TEST(DosBoxRunTest, ComplaintsGoToTheLogInTheStateDirectory) {
  struct Case {
    const char* name;
    std::optional<std::string> display, wayland, stateHome;
    const char* log;  // below the temporary folder
    bool outputLogged;
  } cases[] = {
      {"under X11", ":0", std::nullopt, "state", "state/flikdeck/dosbox.log", true},
      {"under Wayland", std::nullopt, "wayland-0", "state", "state/flikdeck/dosbox.log", true},
      {"text session", std::nullopt, std::nullopt, "state", "state/flikdeck/dosbox.log", true},
      {"empty DISPLAY", "", "", "state", "state/flikdeck/dosbox.log", true},
      {"no XDG_STATE_HOME", ":0", std::nullopt, std::nullopt,
       "home/.local/state/flikdeck/dosbox.log", true},
      {"a relative XDG_STATE_HOME", ":0", std::nullopt, "relative",
       "home/.local/state/flikdeck/dosbox.log", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Stands in for DOSBox: two lines on standard output and one on standard error, which lets the
    // log show which of the streams reached it.
    WriteAll(dir.path() / "dosbox",
             "#!/bin/sh\necho 'DOSBox version 0.74-3'\necho 'MIXER:No Sound device'\n"
             "echo 'ALSA lib pcm.c: Unknown PCM default' >&2\n",
             kExec);
    ScopedEnv fake("FDK_DOSBOX", (dir.path() / "dosbox").string());
    ScopedEnv display("DISPLAY", c.display);
    ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
    // HOME lies in the temporary folder because two cases expect the log under home/.local/state,
    // and the user's own log must stay untouched.
    ScopedEnv home("HOME", (dir.path() / "home").string());
    std::optional<std::string> stateHome;  // "relative" stands for a relative path
    if (c.stateHome)
      stateHome = *c.stateHome == "relative" ? "state" : (dir.path() / *c.stateHome).string();
    // A relative XDG_STATE_HOME counts as not set, as the XDG rules demand, so that case expects
    // the log below HOME.
    ScopedEnv state("XDG_STATE_HOME", stateHome);
    std::vector<std::string> said;
    ProcessRunner runner([&](const std::string& line) { said.push_back(line); });
    EXPECT_EQ(runner.Run(DosRequest(dir.path(), "x")), dos::kOk);
    EXPECT_TRUE(said.empty());
    std::string log = ReadAll(dir.path() / c.log);
    // Each log entry opens with a heading that names the DOS program; the program's own lines come
    // after it.
    EXPECT_EQ(log.rfind("--- ", 0), 0u) << log;
    EXPECT_NE(log.find("DOSBox runs C:\\SUB\\TAILREC.COM"), std::string::npos) << log;
    EXPECT_NE(log.find("ALSA lib pcm.c: Unknown PCM default\n"), std::string::npos) << log;
    // Compared with a flag so that a case could expect the opposite; in this table it is true in
    // each row.
    EXPECT_EQ(log.find("MIXER:No Sound device") != std::string::npos, c.outputLogged) << log;
    // Readable and writable by the owner alone.
    EXPECT_EQ(fs::status(dir.path() / c.log).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // A second run adds to the log.
    EXPECT_EQ(runner.Run(DosRequest(dir.path(), "x")), dos::kOk);
    // Both runs print the same text, so a log that was started anew would not grow.
    EXPECT_GT(ReadAll(dir.path() / c.log).size(), log.size());
  }
}

TEST(DosBoxRunTest, RequestsDosBoxCannotExpressAreRefused) {
  struct Case {
    const char* name;
    char drive;
    std::string program;
    std::string tail;
    std::string folder;
    dos::Error want;
  } cases[] = {
      {"redirection", 'C', "C:\\A.EXE", "x > C:\\FLIKDECK.CNF", "/tmp", dos::kInvalidData},
      {"input", 'C', "C:\\A.EXE", "<x", "/tmp", dos::kInvalidData},
      {"pipe", 'C', "C:\\A.EXE", "a|b", "/tmp", dos::kInvalidData},
      {"quote in folder", 'C', "C:\\A.EXE", "", "/tmp/a\"b", dos::kPathNotFound},
      {"current drive Z", 'Z', "Z:\\A.EXE", "", "/tmp", dos::kInvalidDrive},
      {"program on Z", 'C', "Z:\\A.EXE", "", "/tmp", dos::kInvalidDrive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // DosBoxLines only builds the batch lines, so no DOSBox is needed and hostProgram may stay
    // empty. The redirection signs and the pipe would be acted on by DOSBox's shell instead of
    // reaching the program, a quote would end the quoted folder of the MOUNT line, and Z: is
    // DOSBox's own drive.
    dos::ExecRequest r;
    r.kind = dos::ProgramKind::kDos;
    r.drive = c.drive;
    r.dosProgram = c.program;
    r.tail = c.tail;
    r.dosCurrentDir = std::string(1, c.drive) + ":\\";
    r.mounts = {{'C', c.folder}};
    std::vector<std::string> lines;
    std::string why;
    EXPECT_EQ(ProcessRunner::DosBoxLines(r, false, "", lines, why), c.want);
    // A refusal must also give its reason, since the error code alone does not tell which part of
    // the request was at fault.
    EXPECT_FALSE(why.empty());
  }
}

TEST(DosBoxRunTest, TheRunDriveIsMountedBesideTheMachinesDrives) {
  dos::ExecRequest r;
  r.kind = dos::ProgramKind::kDos;
  r.drive = 'D';
  r.dosProgram = "D:\\GRASPRT.EXE";
  r.tail = "D:\\LONGNA~1.GL";
  r.dosCurrentDir = "D:\\LONGFO~1";
  // Only C: is among the mounts. D: comes from runDrive, and its folder is the third argument of
  // DosBoxLines.
  r.mounts = {{'C', "/"}};
  r.runDrive = 'D';
  for (bool unmount : {false, true}) {
    SCOPED_TRACE(unmount);
    std::vector<std::string> lines, want;
    std::string why;
    // The folder ends in '%', which must come out doubled: in a batch file a single '%' starts a
    // parameter or a variable name.
    ASSERT_EQ(ProcessRunner::DosBoxLines(r, unmount, "/tmp/run 100%", lines, why), dos::kOk);
    for (const char* mount : {"C \"/\"", "D \"/tmp/run 100%%\""}) {
      // mount[0] is the drive letter, so for C this gives "@MOUNT -U C >NUL". It has to come
      // directly before the new mount of the same letter, or a drive already there would keep its
      // place.
      if (unmount) want.push_back(std::string("@MOUNT -U ") + mount[0] + " >NUL");
      want.push_back(std::string("@MOUNT ") + mount);
    }
    for (const char* line : {"@D:", "@CD \\LONGFO~1", "@D:\\GRASPRT.EXE D:\\LONGNA~1.GL", "@EXIT"})
      want.push_back(line);
    // The order counts too: mounts first, then the drive, the folder and the program, and EXIT
    // last so that DOSBox closes.
    EXPECT_EQ(lines, want);
  }
}

// Writes its command tail (PSP 80h: length, 81h: text) to TAIL.TXT in the
// current folder and exits.
constexpr char kTailRecorderAsm[] = R"(org 100h
  mov ah, 3Ch
  xor cx, cx
  mov dx, fname
  int 21h
  jc done
  mov bx, ax
  mov ah, 40h
  xor ch, ch
  mov cl, [80h]
  mov dx, 81h
  int 21h
  mov ah, 3Eh
  int 21h
done:
  mov ax, 4C00h
  int 21h
fname db 'TAIL.TXT', 0
)";

class DosBoxRealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"dosbox", "nasm"}) {
      if (FindTool(tool)) continue;
      std::string why = std::string(tool) + " is not installed";
      // FAIL and GTEST_SKIP both return from SetUp, and the test body is then not run.
      if (getenv("CI")) FAIL() << why << ": in CI the DOSBox test must run";
      GTEST_SKIP() << why << ": skipping the DOSBox test";
    }
    // Folder names with a blank and a '%' must survive DOSBox's MOUNT line.
    c_ = dir_.path() / "drive c %PATH%";
    fs::create_directories(c_ / "SUB");
    fs::create_directories(home_);
    fs::create_directories(tmp_);
    WriteAll(dir_.path() / "tail.asm", kTailRecorderAsm);
    // Single quotes keep the blank in c_'s name from splitting the path in the shell.
    std::string cmd = "nasm -f bin -o '" + (c_ / "SUB" / "TAILREC.COM").string() + "' '" +
                      (dir_.path() / "tail.asm").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  static bool FindTool(const std::string& name) {
    // command -v belongs to the shell, so it is asked through system; status 0 means that the tool
    // was found.
    std::string cmd = "command -v " + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }
  // Runs the recorder once and answers what it wrote, or "(no file)".
  std::string RunRecorder(const std::string& tail, std::vector<std::string>& said,
                          const std::string& program = "TAILREC.COM") {
    // A home of its own keeps the user's DOSBox settings out of the run, and a TMPDIR of its own
    // lets a test see whether the runner left files there.
    ScopedEnv home("HOME", home_.string());
    ScopedEnv tmp("TMPDIR", tmp_.string());
    // SDL's dummy drivers let DOSBox run without a display or a sound device.
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    ProcessRunner runner([&](const std::string& line) { said.push_back(line); });
    // A DOSBox that fails to close ends as an error after a minute instead of holding up the tests
    // for good.
    runner.SetTimeLimit(60);
    const fs::path out = c_ / "SUB" / "TAIL.TXT";
    // A file left by an earlier run would hide that the program did not start.
    fs::remove(out);
    dos::ExecRequest r = DosRequest(c_, tail);
    r.hostProgram = (c_ / "SUB" / program).string();
    r.dosProgram = "C:\\SUB\\" + program;
    EXPECT_EQ(runner.Run(r), dos::kOk);
    EXPECT_EQ(runner.LastExitStatus(), 0);
    // The marker keeps a program that never wrote apart from one that received an empty tail.
    return fs::exists(out) ? ReadAll(out) : "(no file)";
  }
  // dir_ has to be declared before home_ and tmp_, whose initialisers use its path.
  TempDir dir_;
  fs::path c_;
  fs::path home_ = dir_.path() / "home";
  fs::path tmp_ = dir_.path() / "tmp";
};

TEST_F(DosBoxRealTest, ProgramGetsItsTailAndNothingIsLeftBehind) {
  std::vector<std::string> said;
  // The expected text starts with a blank because a DOS command tail includes the one between
  // program name and arguments. %PATH% has to pass through the batch file without being replaced
  // by a value.
  EXPECT_EQ(RunRecorder("C:\\ANIMS\\SPIN.GL a%PATH%b ; $(x) *", said),
            " C:\\ANIMS\\SPIN.GL a%PATH%b ; $(x) *");
  EXPECT_TRUE(said.empty());
  // No ~/.dosbox written behind the user's back, and our own file is gone.
  EXPECT_FALSE(fs::exists(home_ / ".dosbox"));
  EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(DosBoxRealTest, UserConfigIsReadAndCannotTakeOurDrives) {
  // The user's [autoexec] mounts C: elsewhere and leaves a mark on Y:.
  fs::create_directories(home_ / ".dosbox");
  fs::create_directories(dir_.path() / "other");
  fs::create_directories(dir_.path() / "mark");
  // DOSBox looks for a user file whose name carries its own version, so this one is read by
  // 0.74-3.
  WriteAll(home_ / ".dosbox" / "dosbox-0.74-3.conf",
           "[autoexec]\nmount c \"" + (dir_.path() / "other").string() + "\"\nmount y \"" +
               (dir_.path() / "mark").string() + "\"\necho seen> y:\\SEEN.TXT\n");
  std::vector<std::string> said;
  EXPECT_EQ(RunRecorder("tail", said), " tail");
  // Only the user's [autoexec] writes this file, so it proves that the settings were read; without
  // it the empty "other" folder below would prove nothing.
  EXPECT_TRUE(fs::exists(dir_.path() / "mark" / "SEEN.TXT"));
  EXPECT_TRUE(fs::is_empty(dir_.path() / "other"));
}

TEST_F(DosBoxRealTest, BatchFileReturnsSoDosBoxCloses) {
  // A batch file started from another without CALL does not return to it. The EXIT line would then
  // never be reached, and DOSBox would stay open until the time limit.
  WriteAll(c_ / "SUB" / "REC.BAT", "@ECHO OFF\r\nC:\\SUB\\TAILREC.COM %1 %2\r\n");
  std::vector<std::string> said;
  EXPECT_EQ(RunRecorder("one two", said, "REC.BAT"), " one two");
  // The text after << is evaluated only when the check fails, and then the list has a first
  // element.
  EXPECT_TRUE(said.empty()) << said[0];  // not stopped by the time limit
}

// --- through the DOS machine: EXEC resolves the program, the runner runs it ---

// Keeps the process's working folder, which the machine moves.
class KeepCwd {
 public:
  // Saved as an absolute path, so it can be restored from wherever the machine has moved to.
  KeepCwd() : saved_(fs::current_path()) {}
  ~KeepCwd() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

TEST(MachineExecTest, NativeProgramAndMissingDosBox) {
  KeepCwd keep;
  TempDir dir;
  fs::create_directories(dir.path() / "fdk");
  const fs::path out = dir.path() / "out.txt";
  ScopedEnv env("FDK_REC_OUT", out.string());
  WriteAll(dir.path() / "fdk" / "rec",
           "#!/bin/sh\npwd -P > \"$FDK_REC_OUT\"\nfor a in \"$@\"; do echo \"$a\"; done >> "
           "\"$FDK_REC_OUT\"\n",
           kExec);
  // The length is given because the text contains a zero byte, where a plain C string would end.
  // "MZ" is the signature of a DOS executable, so this file goes the way of DOSBox and not that of
  // a native program.
  WriteAll(dir.path() / "fdk" / "GRASPRT.EXE", std::string("MZ\x90\x00", 4));

  dos::Machine machine;
  ASSERT_EQ(machine.Mount('C', dir.path().string()), dos::kOk);
  ASSERT_EQ(machine.ChDirAndDrive("C:\\FDK"), dos::kOk);
  std::vector<std::string> console;
  machine.SetConsoleSink([&](const std::string& line) { console.push_back(line); });
  // The runner's lines go through the machine's console and from there to the sink above, so
  // `console` sees what a user would.
  ProcessRunner runner([&](const std::string& line) { machine.ConsoleLine(line); });
  // The machine is given a pointer, so the runner must live for as long as Exec may be called.
  machine.SetRunner(&runner);

  // The blank after the name must not hinder finding the host file "rec", and the two blanks in
  // the tail make one separator: the recorder gets two arguments.
  EXPECT_EQ(machine.Exec("REC ", "C:\\ANIMS\\A.GL  ;x"), dos::kOk);
  EXPECT_EQ(ReadAll(out), (dir.path() / "fdk").string() + "\nC:\\ANIMS\\A.GL\n;x\n");

  ScopedEnv noDosBox("FDK_DOSBOX", "/nonexistent/dosbox");
  EXPECT_EQ(machine.Exec("GRASPRT.EXE ", "A.GL"), dos::kFileNotFound);
  EXPECT_EQ(machine.LastExecError(), dos::kFileNotFound);
  // One line for both calls together: the native run said nothing, and the missing DOSBox is
  // reported once.
  EXPECT_EQ(console.size(), 1u);
}

TEST_F(DosBoxRealTest, ThroughTheMachine) {
  KeepCwd keep;
  dos::Machine machine;
  ASSERT_EQ(machine.Mount('C', c_.string()), dos::kOk);
  ASSERT_EQ(machine.Mount('D', (dir_.path() / "tmp").string()), dos::kOk);
  ASSERT_EQ(machine.ChDirAndDrive("C:\\SUB"), dos::kOk);
  ScopedEnv home("HOME", home_.string());
  ScopedEnv video("SDL_VIDEODRIVER", "dummy");
  ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
  ProcessRunner runner([&](const std::string& line) { machine.ConsoleLine(line); });
  runner.SetTimeLimit(60);
  machine.SetRunner(&runner);
  // D:\X.GL need not exist, since the recorder only writes down its tail.
  EXPECT_EQ(machine.Exec("TAILREC.COM", "D:\\X.GL"), dos::kOk);
  EXPECT_EQ(ReadAll(c_ / "SUB" / "TAIL.TXT"), " D:\\X.GL");
}

// --- the run drive: a DOS name means inside DOSBox the file that we listed ---

// PEEK (tests/dos/peek.asm) writes the first bytes of each file its tail
// names, a line each, to GOT.TXT in its current directory.
class RunDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // PEEK is assembled by the build, so a missing PEEK.COM is reported as nasm not being
    // installed.
    const std::string peek = std::string(FDK_BINARY_DIR) + "/dos/PEEK.COM";
    std::string why = !fs::exists(peek)                                       ? "nasm"
                      : std::system("command -v dosbox >/dev/null 2>&1") != 0 ? "dosbox"
                                                                              : "";
    if (!why.empty()) {
      if (getenv("CI")) FAIL() << why << " is not installed: in CI the DOSBox tests must run";
      GTEST_SKIP() << why << " is not installed";
    }
    c_ = dir_.path() / "c";
    fs::create_directories(c_ / "fdk");
    fs::create_directories(home_);
    fs::copy_file(peek, c_ / "fdk" / "PEEK.COM");
    fs::copy_file(std::string(FDK_BINARY_DIR) + "/dos/PEEK.EXE", c_ / "fdk" / "PEEK.EXE");
    ASSERT_EQ(machine_.Mount('C', c_.string()), dos::kOk);
    ASSERT_EQ(machine_.ChDirAndDrive("C:\\FDK"), dos::kOk);
    // The machine's console and the runner's own sink both fill said_, so Run finds a complaint
    // from either side.
    machine_.SetConsoleSink([this](const std::string& line) { said_.push_back(line); });
    runner_.SetTimeLimit(60);
    machine_.SetRunner(&runner_);
  }

  // Runs a program through EXEC in DOSBox and answers what it wrote, a line a file.
  std::vector<std::string> Run(const std::string& program, const std::string& tail) {
    ScopedEnv home("HOME", home_.string());
    ScopedEnv tmp("TMPDIR", dir_.path().string());
    // The program writes into its current directory, which the tests move, so the host folder is
    // asked of the machine each time.
    dos::Resolved cwd;
    EXPECT_EQ(machine_.Resolve(".", cwd), dos::kOk);
    const fs::path got = fs::path(cwd.host) / "GOT.TXT";
    fs::remove(got);
    EXPECT_EQ(machine_.Exec(program, tail), dos::kOk) << program << " " << tail;
    EXPECT_TRUE(said_.empty()) << said_[0];
    // Written into the real folder, under a name that the machine lists.
    EXPECT_TRUE(machine_.PathExists("GOT.TXT"));
    std::vector<std::string> lines;
    // Cuts the '\r' of the DOS line end; where there is none, find gives npos and the whole line
    // stays.
    for (std::string& l : Lines(ReadAll(got))) lines.push_back(l.substr(0, l.find('\r')));
    return lines;
  }

  // The names the machine lists for a mask, and the first bytes of each file
  // as the machine reads it.
  std::vector<std::pair<std::string, std::string>> Listed(const std::string& folder,
                                                          const std::string& mask,
                                                          uint8_t attrs = 0) {
    // The paths are built from the names the machine hands out, so for a long host name they hold
    // its alias, ready to be passed to a DOS program.
    std::vector<std::pair<std::string, std::string>> out;
    dos::Search search;
    dos::DirEntry e;
    for (dos::Error r = machine_.FindFirst(folder + "\\" + mask, attrs, search, e); r == dos::kOk;
         r = machine_.FindNext(search, e)) {
      std::string bytes;
      machine_.ReadFile(folder + "\\" + e.name, bytes);
      // Cut to 16 bytes, the length PEEK's output is compared at. "is longname1b.gl" is 3 + 13 =
      // 16 long, so the letter that tells the files apart still fits.
      out.emplace_back(folder + "\\" + e.name, bytes.substr(0, 16));
    }
    return out;
  }

  // Files (or folders) whose directory order differs from their byte order.
  void MakeUnsorted(const fs::path& folder, const std::vector<std::string>& names,
                    bool folders = false) {
    fs::create_directories(folder);
    for (const std::string& n : names) {
      if (folders) {
        fs::create_directory(folder / n);
      } else {
        WriteAll(folder / n, "is " + n);
      }
    }
    std::vector<std::string> order;
    for (const auto& e : fs::directory_iterator(folder)) order.push_back(e.path().filename());
    // If the host happened to list the names sorted, numbering the aliases in either order would
    // give the same result, and the test could not tell them apart. An ASSERT here leaves only
    // this helper, though the test still counts as failed.
    ASSERT_FALSE(std::is_sorted(order.begin(), order.end())) << "the host lists them sorted";
  }

  TempDir dir_;
  fs::path c_;
  fs::path home_ = dir_.path() / "home";
  dos::Machine machine_;
  std::vector<std::string> said_;
  ProcessRunner runner_{[this](const std::string& line) { said_.push_back(line); }};
  // Declared last, so it is destroyed first: the process has left dir_ before that folder is
  // deleted.
  KeepCwd keep_;
};

TEST_F(RunDriveTest, EveryAliasNamesTheListedFileInDosBox) {
  MakeUnsorted(c_ / "anims", {"longname1b.gl", "longname1d.gl", "longname1a.gl", "longname1c.gl"});
  MakeUnsorted(c_ / "clash", {"a.gl", "A.GL", "b.gl"});
  MakeUnsorted(c_ / "aliased", {"long folder b", "long folder d", "long folder a", "long folder c"},
               true);
  for (const auto& e : fs::directory_iterator(c_ / "aliased")) {
    // "in long folder b" is exactly 16 bytes and ends with the letter that identifies the folder.
    WriteAll(e.path() / "X.GL", "in " + e.path().filename().string());
  }
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
  } cases[] = {
      {"long names", Listed("C:\\ANIMS", "*.GL")},
      {"a case clash", Listed("C:\\CLASH", "*.GL")},
      {"aliased folders holding a clean name",
       {{"C:\\ALIASED\\LONGFO~1\\X.GL", ""},
        {"C:\\ALIASED\\LONGFO~2\\X.GL", ""},
        {"C:\\ALIASED\\LONGFO~3\\X.GL", ""},
        {"C:\\ALIASED\\LONGFO~4\\X.GL", ""}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tail;
    std::vector<std::string> want;
    for (auto& [path, bytes] : c.files) {
      // The aliased folders were entered without contents; they are read here through the machine,
      // whose view of each alias is the one DOSBox has to match.
      if (bytes.empty()) {
        ASSERT_EQ(machine_.ReadFile(path, bytes), dos::kOk) << path;
      }
      tail += " " + path;
      want.push_back(bytes);
    }
    // A single file would match under any numbering of the aliases.
    ASSERT_GE(want.size(), 2u);
    // Both sides name the files by the same DOS paths, one read by the machine and one inside
    // DOSBox, in the order of the tail.
    EXPECT_EQ(Run("PEEK.COM", tail), want) << tail;
  }
}

TEST_F(RunDriveTest, ProgramAndCurrentDirectoryInAnAliasedFolder) {
  // As FDK.BAT starts a self-running animation: CD to its folder, then its bare name.
  MakeUnsorted(c_ / "anims", {"anim folder b", "anim folder d", "anim folder a", "anim folder c"},
               true);
  for (const auto& e : fs::directory_iterator(c_ / "anims")) {
    fs::copy_file(c_ / "fdk" / "PEEK.EXE", e.path() / "PEEK.EXE");
    // The folder names have 13 characters, so substr(12) is the last letter and "anim folder b"
    // gets "b beside". Each folder thus answers with a text of its own.
    WriteAll(e.path() / "PEEK.DAT", e.path().filename().string().substr(12) + " beside");
  }
  for (const char* folder : {"C:\\ANIMS\\ANIMFO~1", "C:\\ANIMS\\ANIMFO~2", "C:\\ANIMS\\ANIMFO~3",
                             "C:\\ANIMS\\ANIMFO~4"}) {
    SCOPED_TRACE(folder);
    ASSERT_EQ(machine_.ChDir(folder), dos::kOk);
    std::string bytes;
    // The name has no folder, so the machine reads it from the directory just entered; PEEK.EXE,
    // given no tail, has to come up with the same text.
    ASSERT_EQ(machine_.ReadFile("PEEK.DAT", bytes), dos::kOk);
    EXPECT_EQ(Run("PEEK.EXE", ""), std::vector<std::string>{bytes});
  }
}

TEST_F(RunDriveTest, PathsTooLongForDosReachTheProgramWhole) {
  // Thirteen levels: a path of 137 characters, past every DOS limit.
  fs::path deep = c_ / "DEEP";
  std::string dos = "C:\\DEEP";
  for (int i = 1; i <= 13; ++i) {
    // 10 + i runs from 11 to 23, so each name has exactly 8 characters, which fits a DOS name
    // without an alias.
    std::string level = "DPNAME" + std::to_string(10 + i);
    deep /= level;
    dos += "\\" + level;
  }
  fs::create_directories(deep);
  WriteAll(deep / "A.GL", "deep down");
  fs::copy_file(c_ / "fdk" / "PEEK.COM", deep / "PEEK.COM");
  // dos has 7 + 13 * 9 = 124 characters, and the 5 of "\A.GL" make 129, more than the 126 that a
  // DOS command tail can hold.
  ASSERT_GT(dos.size() + 5, 126u);
  EXPECT_EQ(Run("PEEK.COM", dos + "\\A.GL"), std::vector<std::string>{"deep down"});
  // Now the program's own path is the long one, while its argument is short; PEEK reads its own
  // file from C:\FDK.
  EXPECT_EQ(Run(dos + "\\PEEK.COM", "C:\\FDK\\PEEK.COM"),
            std::vector<std::string>{ReadAll(c_ / "fdk" / "PEEK.COM").substr(0, 16)});
  // The third way to be too long: the names are short, but the current directory is deep.
  ASSERT_EQ(machine_.ChDir(dos), dos::kOk);
  EXPECT_EQ(Run("PEEK.COM", "A.GL"), std::vector<std::string>{"deep down"});
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// The loader's bytes in the program are what its source assembles to.
TEST(DosLoaderTest, TheBytesAreThoseOfItsSource) {
  if (std::system("command -v nasm >/dev/null 2>&1") != 0) {
    if (getenv("CI")) FAIL() << "nasm is needed on CI";
    GTEST_SKIP() << "nasm is not installed";
  }
  TempDir dir;
  const std::string out = (dir.path() / "FDKEXEC.COM").string();
  // FDK_SOURCE_DIR is a string literal from the build, joined to its neighbours by the compiler;
  // the single quotes keep a blank in the path whole.
  std::string cmd = "nasm -f bin -o '" + out + "' '" FDK_SOURCE_DIR "/src/host/dos_loader.asm'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::string want(reinterpret_cast<const char*>(kDosLoader), sizeof kDosLoader);
  // kDosLoader may leave out zeros at the end, so the array is filled up with them to
  // kDosLoaderSize, the length that the assembled file must have.
  want.resize(kDosLoaderSize, '\0');
  EXPECT_EQ(ReadAll(out), want);
}

}  // namespace
}  // namespace host
