// fdk's batch interpreter on arbitrary bytes: ReadLineAt at any offset, and
// whole batch files run on a temporary C: with a runner that only checks
// what it is asked to start.
//
// Invariants: a line read keeps at most kMaxLine characters without its line end,
// and reading moves on; running ends (a batch that may jump back or start
// itself again is left out, since DOS loops there too; other loops end at a
// Ctrl-C after some thousand lines); EXEC is asked only for programs inside
// the drive; the host working folder stays inside it.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <sstream>
#include <vector>

#include "batch/interpreter.h"
#include "fuzz_util.h"

namespace fs = std::filesystem;
using fuzz::Below;

namespace {

std::string g_root;

struct CheckingRunner : dos::Runner {
  std::string drive;
  int runs = 0;
  dos::Error Run(const dos::ExecRequest& r) override {
    CHECK(++runs < 10000, "a batch that does not end");
    size_t seen = r.tail.size() + (r.tail.empty() || r.tail[0] == ' ' ? 0 : 1);
    CHECK(r.kind != dos::ProgramKind::kDos || seen <= 126, "DOS tail longer than 126");
    CHECK(Below(r.hostProgram, drive), "EXEC of a program outside the drive: " + r.hostProgram);
    CHECK(Below(r.hostCurrentDir, drive), "EXEC in a folder outside the drive");
    return dos::kOk;
  }
};

// Every key read is the end of input: PAUSE goes on. After kMaxLines lines
// a Ctrl-C comes, as from a user tired of waiting, and the batch ends there:
// a batch that starts itself again or calls itself for ever loops under DOS
// too.
constexpr int kMaxLines = 5000;
struct NoKeys : batch::Keyboard {
  int lines = 0;
  bool interrupted = false;
  int ReadKey() override { return kEnd; }
  bool IsTerminal() const override { return false; }
  bool TakeInterrupt() override {
    if (++lines != kMaxLines) return false;
    interrupted = true;
    return true;
  }
  bool Interrupted() const override { return false; }
  void NoteInterrupt() override {}
};

// SET changes this process's environment: it is put back after each input,
// so that no input runs in what another left.
std::vector<std::string> g_environment;

std::vector<std::string> Environment() {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) out.emplace_back(*e);
  return out;
}

void RestoreEnvironment() {
  if (Environment() == g_environment) return;
  ::clearenv();
  for (const std::string& e : g_environment) {
    size_t eq = e.find('=');
    ::setenv(e.substr(0, eq).c_str(), eq == std::string::npos ? "" : e.c_str() + eq + 1, 1);
  }
}

void CheckReadLineAt(std::string_view bytes, size_t offset) {
  batch::LineRead r = batch::ReadLineAt(bytes, offset);
  CHECK(r.text.size() <= batch::kMaxLine, "a line kept longer than kMaxLine");
  CHECK(r.text.size() == std::min(r.length, batch::kMaxLine), "a line's length is not its text's");
  CHECK(r.text.find_first_of("\r\n\x1a") == std::string::npos, "a line end inside a line");
  CHECK(r.next <= bytes.size(), "next offset past the end");
  if (r.found) {
    CHECK(r.next > offset, "a line read without moving on");
    CHECK(bytes.substr(offset, r.text.size()) == r.text, "a line that is not the file's text");
    CHECK(r.next >= offset + r.length, "a line end inside the line");
  } else {
    CHECK(r.text.empty(), "text at the end of the file");
    CHECK(r.next >= std::min(offset, bytes.size()), "reading went back");
  }
}

// Whether running the text could loop for ever, as it would under DOS: it
// names the batch itself (Q.BAT, or %0), it may write a batch file of its
// own (a redirection and ".BAT"), or a label stands before some GOTO, so a
// jump could go back. Jumps that can only go forward always end.
bool MayLoop(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.find('q') != std::string::npos || lower.find("%0") != std::string::npos) return true;
  if (lower.find('>') != std::string::npos && lower.find("bat") != std::string::npos) return true;
  size_t lastGoto = lower.rfind("goto");
  if (lastGoto == std::string::npos) return false;
  for (size_t at = 0; at < lastGoto + 4;) {
    batch::LineRead r = batch::ReadLineAt(text, at);
    if (!r.found) break;
    size_t i = r.text.find_first_not_of(" \t");
    if (i != std::string::npos && r.text[i] == ':') return true;
    at = r.next;
  }
  return false;
}

// The drive as laid out, and what lstat said of each entry then: a batch
// that made, removed or wrote anything is seen by the stamps and the drive
// laid out again, so every input starts from the same drive.
const char* const kFolders[] = {"FDK", "ANIMS", "long folder name"};
const char* const kFiles[] = {"FDK/FLIKDECK.EXE", "FDK/GRASPRT.EXE", "ANIMS/SPIN.EXE", "PROG.COM"};
std::vector<std::pair<std::string, struct stat>> g_laidOut;

bool Same(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_mode == b.st_mode && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void LayOut() {
  for (const auto& e : fs::directory_iterator(g_root)) fs::remove_all(e.path());
  for (const char* d : kFolders) fs::create_directories(g_root + "/" + d);
  for (const char* f : kFiles) fuzz::WriteHostFile(g_root + "/" + f, "MZ");
  fuzz::WriteHostFile(g_root + "/Q.BAT", "");
  g_laidOut.clear();
  for (std::string rel : {std::string("."), std::string("FDK"), std::string("ANIMS")}) {
    struct stat st;
    ::lstat((g_root + "/" + rel).c_str(), &st);
    g_laidOut.emplace_back(rel, st);
  }
  for (const char* rel : kFiles) {
    struct stat st;
    ::lstat((g_root + "/" + rel).c_str(), &st);
    g_laidOut.emplace_back(rel, st);
  }
  struct stat st;
  ::lstat((g_root + "/long folder name").c_str(), &st);
  g_laidOut.emplace_back("long folder name", st);
}

bool Changed() {
  for (const auto& [rel, was] : g_laidOut) {
    struct stat st;
    if (::lstat((g_root + "/" + rel).c_str(), &st) != 0 || !Same(st, was)) return true;
  }
  return false;
}

}  // namespace

// The machine waits for a folder that changed within the clock's tick before
// it lists it, so that the listing can be kept. Here the wait is skipped: the
// listing is then taken as one that may be stale and read again at its next
// use, which the machine does anyway when a wait falls short. A drive laid
// out again, and batches that make files, would otherwise spend most of the
// run asleep.
extern "C" int nanosleep(const struct timespec*, struct timespec*) { return 0; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_root = fuzz::MakeScratch("batch");
  std::atexit([] { fs::remove_all(g_root); });
  LayOut();
  g_environment = Environment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  size_t offset = in.ConsumeIntegralInRange<size_t>(0, 300);
  std::string bytes = in.ConsumeRemainingBytesAsString();
  CheckReadLineAt(bytes, offset);
  for (size_t at = 0, n = 0; at < bytes.size(); ++n) {
    batch::LineRead r = batch::ReadLineAt(bytes, at);
    if (!r.found) break;
    CHECK(n <= bytes.size(), "more lines than bytes");
    at = r.next;
  }
  if (MayLoop(bytes)) return 0;

  // Q.BAT is written in place, which leaves its folder as it was.
  fuzz::WriteHostFile(g_root + "/Q.BAT", bytes);
  dos::Machine m;
  CheckingRunner runner;
  runner.drive = g_root;
  m.SetRunner(&runner);
  m.SetConsoleSink([](const std::string&) {});
  CHECK(m.Mount('C', g_root) == dos::kOk, "mount");
  CHECK(m.SetCurrentDrive('C') == dos::kOk && m.ChDir("C:\\FDK") == dos::kOk, "start");
  std::ostringstream out;
  NoKeys keys;
  batch::Interpreter interp(m, out, keys);
  int code = interp.Run("C:\\Q.BAT");
  // 1: the Ctrl-C, or a batch run in Q.BAT's stead that removed itself.
  CHECK(code == 0 || (code == 1 && (keys.interrupted ||
                                    out.str().find("Batch file missing") != std::string::npos)),
        "a batch that exists ended with " + std::to_string(code));
  RestoreEnvironment();
  char cwd[PATH_MAX];
  CHECK(::getcwd(cwd, sizeof cwd) && Below(cwd, g_root), "host working folder left the drive");
  if (Changed()) LayOut();
  return 0;
}
