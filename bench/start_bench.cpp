// Starting light, each figure beside a peer in the same run (medians of
// interleaved runs, on a pseudo terminal of 80x25, TERM=xterm-256color, no
// DISPLAY):
//
//   first_frame   `flikdeck INTER` to its main menu's first frame, beside
//                 `dialog --msgbox`                           aim: at most 1.5x
//   first_picture `flikplay SPIN.GL` to its first picture, beside
//                 `dialog --msgbox`                           aim: at most 2x
//   tag_list_rss  peak RSS with the tag list open on a folder of 100,000
//                 long names, beside `ls -l` of the folder    aim: at most 1.0x
//   tag_list_bytes the bytes of the tag list's first frame on a folder of
//                 20 names, beside mc's first frame there     aim: at most 1.0x
//   first_tone    a new process's first tone: SDL loaded, its audio started
//                 and a device open (SDL's dummy driver unless
//                 SDL_AUDIODRIVER says), ready for the samples  aim: under 50 ms
//
// A frame is over once the program has sent nothing for a while; the time
// is that of its last byte. Queries for the terminal's identity get the
// answer a terminal gives at once, so nobody waits out a timeout.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "host/sdl_speaker.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Program(const std::string& name) { return std::string(FDK_BINARY_DIR) + "/" + name; }

struct Frame {
  double ms = 0;    // start to the frame's last byte
  long bytes = 0;   // the frame's bytes
  long peakKb = 0;  // the process's peak RSS once the frame is out
  bool ok = false;
};

// Runs `argv` in `cwd` on a fresh pty until it has been quiet for `quietMs`
// after its first bytes of more than `minBytes` in all, `expect` among them,
// then ends it.
Frame FirstFrame(const std::vector<std::string>& argv, const std::string& cwd,
                 const std::vector<std::string>& env = {}, int quietMs = 40, long minBytes = 64,
                 const std::string& expect = "") {
  Frame f;
  winsize ws{25, 80, 0, 0};
  int master = -1;
  auto t0 = Clock::now();
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return f;
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  std::string seen;
  Clock::time_point last = t0;
  const auto deadline = t0 + std::chrono::seconds(20);
  for (;;) {
    pollfd p{master, POLLIN, 0};
    int n = poll(&p, 1, quietMs);
    auto now = Clock::now();
    if (n == 0) {
      if (static_cast<long>(seen.size()) > minBytes && seen.find(expect) != std::string::npos)
        break;
      if (now > deadline) break;
      continue;
    }
    char buf[65536];
    ssize_t got = read(master, buf, sizeof buf);
    if (got <= 0) break;
    size_t before = seen.size();
    seen.append(buf, static_cast<size_t>(got));
    last = now;
    // Device attributes asked (ESC [ c): answered as an xterm would.
    size_t from = before >= 3 ? before - 3 : 0;
    for (size_t q = seen.find("\x1b[c", from); q != std::string::npos;
         q = seen.find("\x1b[c", q + 1)) {
      const char reply[] = "\x1b[?62;22c";
      ssize_t w = write(master, reply, sizeof reply - 1);
      (void)w;
    }
  }
  f.ms = std::chrono::duration<double, std::milli>(last - t0).count();
  f.bytes = static_cast<long>(seen.size());
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) f.peakKb = std::atol(line.c_str() + 6);
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int st = 0;
  waitpid(pid, &st, 0);
  close(master);
  f.ok = !seen.empty();
  return f;
}

// The peer of the start figures: dialog's box on the same terminal.
const std::vector<std::string> kBox = {"dialog", "--msgbox", "Have a nice day!", "6", "30"};

// Round `i` of a timed pair: the peer goes first in even rounds, ours in odd
// ones (peer, ours, ours, peer, ...), so that each comes after each as often;
// a run's time depends on what ran just before it.
template <typename Peer, typename Ours>
void Turns(int i, Peer peer, Ours ours) {
  if (i % 2 == 0) peer();
  ours();
  if (i % 2 != 0) peer();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Report(benchmark::State& state, const char* what, const char* unit, double ours,
            const char* peer, double theirs, double aim) {
  double ratio = theirs > 0 ? ours / theirs : 0;
  state.counters["ours"] = ours;
  state.counters["peer"] = theirs;
  state.counters["ratio"] = ratio;
  std::fprintf(stderr, "start: %-15s %9.1f %s, %s %9.1f %s: %.2fx (aim: at most %.1fx): %s\n", what,
               ours, unit, peer, theirs, unit, ratio, aim,
               ratio > 0 && ratio <= aim ? "met" : "NOT MET");
}

// A FlikDeck directory with the sample animations, made by flikdeck-setup
// once per benchmark program, with its own alias store; the title picture
// left out (it waits for a key).
struct Deck {
  Deck() {
    char tmpl[] = "/tmp/fdk-start-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    root = tmpl;
    dir = root + "/DECK";
    // The setup names the deck's folder in FLIKDECK.CNF: with the runs' own
    // alias store, so that its DOS name is theirs.
    std::string cmd = "XDG_STATE_HOME='" + root + "/state' '" + Program("flikdeck-setup") +
                      "' --samples '" + dir + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return;
    fs::remove(dir + "/FLIKPIC.EXE");
    env = {"XDG_STATE_HOME=" + root + "/state", "HOME=" + root};
    ok = true;
  }
  ~Deck() {
    if (!root.empty()) fs::remove_all(root);
  }
  // FLIKDECK.CNF: the tag list at the start, on drive D: (host folder
  // `anims`); the deck itself is drive E:, so both paths are short.
  void TagListOn(const std::string& anims) {
    std::ofstream(dir + "/FLIKDECK.CNF", std::ios::binary)
        << "Do NOT mess with this file! You'll easily crash FlikDeck...\r\nGL-directory....:\r\n"
           "D:\\\r\nPath to FLIKDECK: \r\nE:\\\r\nStartup.........:\r\nTAGLIST\r\n";
    drives = "FDK_DRIVES=D=" + anims + ",E=" + dir;
  }
  std::string root, dir, drives;
  std::vector<std::string> env;
  bool ok = false;
};

Deck& TheDeck() {
  static Deck d;
  return d;
}

void BM_ShellFirstFrame(benchmark::State& state) {
  Deck& d = TheDeck();
  if (!d.ok) return state.SkipWithError("no deck");
  std::vector<double> ours, peer;
  for (int i = 0; i < 3; ++i)
    FirstFrame({"./FLIKDECK.EXE", "INTER"}, d.dir, d.env, 40, 64, "Main Menu");
  for (auto _ : state) {
    for (int i = 0; i < 32; ++i) {
      Frame p, o;
      auto box = [&] { p = FirstFrame(kBox, d.dir, d.env); };
      auto menu = [&] {
        o = FirstFrame({"./FLIKDECK.EXE", "INTER"}, d.dir, d.env, 40, 64, "Main Menu");
      };
      Turns(i, box, menu);
      if (!p.ok || !o.ok) return state.SkipWithError("no frame");
      peer.push_back(p.ms);
      ours.push_back(o.ms);
    }
  }
  Report(state, "first_frame", "ms", Median(ours), "dialog --msgbox", Median(peer), 1.5);
}
BENCHMARK(BM_ShellFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlayerFirstPicture(benchmark::State& state) {
  Deck& d = TheDeck();
  if (!d.ok) return state.SkipWithError("no deck");
  const std::vector<std::string> play = {"./GRASPRT.EXE", "ANIMS/SPIN.GL"};
  std::vector<double> ours, peer;
  for (int i = 0; i < 3; ++i) FirstFrame(play, d.dir, d.env, 25, 1000);
  for (auto _ : state) {
    for (int i = 0; i < 32; ++i) {
      Frame p, o;
      // The wheel turns every 50 ms: its first picture is the first burst
      // of a picture's size.
      auto box = [&] { p = FirstFrame(kBox, d.dir, d.env); };
      auto picture = [&] { o = FirstFrame(play, d.dir, d.env, 25, 1000); };
      Turns(i, box, picture);
      if (!p.ok || !o.ok) return state.SkipWithError("no picture");
      peer.push_back(p.ms);
      ours.push_back(o.ms);
    }
  }
  Report(state, "first_picture", "ms", Median(ours), "dialog --msgbox", Median(peer), 2.0);
}
BENCHMARK(BM_PlayerFirstPicture)->Iterations(1)->Unit(benchmark::kMillisecond);

// Long names, as users give their animations.
std::string LongFolder(int n) {
  return bench::KeptFolder("/tmp/fdk-start-bench-long/n" + std::to_string(n), n, [](int i) {
    char name[64];
    std::snprintf(name, sizeof name, "A long animation name, number %06d.gl", i);
    return std::string(name);
  });
}

long LsPeakKb(const std::string& folder) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execlp("ls", "ls", "-l", folder.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int st = 0;
  rusage ru{};
  wait4(pid, &st, 0, &ru);
  return ru.ru_maxrss;
}

void BM_TagListPeakRss(benchmark::State& state) {
  Deck& d = TheDeck();
  if (!d.ok) return state.SkipWithError("no deck");
  std::string folder = LongFolder(100000);
  d.TagListOn(folder);
  std::vector<std::string> env = d.env;
  env.push_back(d.drives);
  // The first run gives the names and writes them into the store; the
  // runs measured read them back.
  FirstFrame({"./FLIKDECK.EXE", "INTER"}, d.dir, env, 300, 64, "Tag or Choose");
  std::vector<double> ours, peer;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      peer.push_back(static_cast<double>(LsPeakKb(folder)));
      Frame o = FirstFrame({"./FLIKDECK.EXE", "INTER"}, d.dir, env, 300, 64, "Tag or Choose");
      if (!o.ok) return state.SkipWithError("no frame");
      ours.push_back(static_cast<double>(o.peakKb));
    }
  }
  Report(state, "tag_list_rss", "kB", Median(ours), "ls -l", Median(peer), 1.0);
}
BENCHMARK(BM_TagListPeakRss)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TagListFirstFrameBytes(benchmark::State& state) {
  Deck& d = TheDeck();
  if (!d.ok) return state.SkipWithError("no deck");
  std::string folder = bench::KeptFolder("/tmp/fdk-start-bench-long/n20", 20, [](int i) {
    char name[64];
    std::snprintf(name, sizeof name, "ANIM%04d.GL", i);
    return std::string(name);
  });
  d.TagListOn(folder);
  // The shell repeats a glyph of several bytes only for a terminal that
  // names itself xterm; any other that answers to xterm-256color gets every
  // cell whole. Both are measured, against the same mc.
  unsetenv("TMUX");
  unsetenv("XTERM_VERSION");
  std::vector<std::string> env = d.env;
  env.push_back(d.drives);
  std::vector<std::string> xtermEnv = env;
  xtermEnv.push_back("XTERM_VERSION=XTerm(379)");
  fs::create_directories(d.root + "/mc");
  std::vector<std::string> mcEnv = {"HOME=" + d.root + "/mc", "XDG_CONFIG_HOME=" + d.root + "/mc",
                                    "XDG_DATA_HOME=" + d.root + "/mc",
                                    "XDG_CACHE_HOME=" + d.root + "/mc", "SHELL=/bin/sh"};
  FirstFrame({"./FLIKDECK.EXE", "INTER"}, d.dir, env, 200, 64, "Tag or Choose");
  FirstFrame({"mc", "-u", folder}, folder, mcEnv, 200, 64, "ANIM0000");
  std::vector<double> ours, oursXterm, peer;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      Frame p = FirstFrame({"mc", "-u", folder}, folder, mcEnv, 200, 64, "ANIM0000");
      Frame x = FirstFrame({"./FLIKDECK.EXE", "INTER"}, d.dir, xtermEnv, 200, 64, "Tag or Choose");
      Frame o = FirstFrame({"./FLIKDECK.EXE", "INTER"}, d.dir, env, 200, 64, "Tag or Choose");
      if (!p.ok || !x.ok || !o.ok) return state.SkipWithError("no frame");
      peer.push_back(static_cast<double>(p.bytes));
      oursXterm.push_back(static_cast<double>(x.bytes));
      ours.push_back(static_cast<double>(o.bytes));
    }
  }
  Report(state, "tag_list_bytes_xterm", "B", Median(oursXterm), "mc", Median(peer), 1.0);
  Report(state, "tag_list_bytes_other_terminal", "B", Median(ours), "mc", Median(peer), 1.0);
}
BENCHMARK(BM_TagListFirstFrameBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

// In a child of its own, so SDL is loaded afresh: ms until the speaker's
// device is open; -1 when none opened.
double FirstToneMs() {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    auto t0 = Clock::now();
    host::SdlSpeaker speaker;
    double ms = speaker.Silent() ? -1
                                 : std::chrono::duration<double, std::milli>(Clock::now() - t0)
                                       .count();
    ssize_t w = write(fds[1], &ms, sizeof ms);
    _exit(w == sizeof ms ? 0 : 1);
  }
  close(fds[1]);
  double ms = -1;
  if (read(fds[0], &ms, sizeof ms) != sizeof ms) ms = -1;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return ms;
}

void BM_FirstTone(benchmark::State& state) {
  if (!host::SdlSpeaker::SdlBuiltIn()) return state.SkipWithError("built without SDL2");
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < 11; ++i) {
      double m = FirstToneMs();
      if (m < 0) return state.SkipWithError("no audio device opened");
      ms.push_back(m);
    }
  }
  double m = Median(ms);
  state.counters["first_tone_ms"] = m;
  std::fprintf(stderr, "start: %-15s %9.1f ms (aim: under 50 ms): %s\n", "first_tone", m,
               m < 50 ? "met" : "NOT MET");
}
BENCHMARK(BM_FirstTone)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
