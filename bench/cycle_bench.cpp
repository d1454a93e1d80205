// The Memory Economy cycle measured: fdk runs FDK.BAT on a pseudo terminal,
// the shell opens the tag list, Enter hands over to the player, the player
// ends and the shell starts again with INTER.
//
//   handover     Enter in the tag list -> the player exec'd by fdk (the iteration time)
//   shell_start  the shell exec'd by fdk -> the shell waiting for a key
//   fdk_*_kB     fdk's PSS, private memory and RSS (smaps_rollup) while the
//                player runs: its resident part, the only one of ours left
//   dash_*_kB    dash's, running a one-line script, measured beside it
//
// Aims: handover under 2x shell_start; fdk's PSS and private memory no more
// than dash's (RSS counts every shared page whole, so it is only shown).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Program(const std::string& name) { return std::string(FDK_BINARY_DIR) + "/" + name; }

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

using bench::Memory;
using bench::MemoryOf;

std::string ExeOf(pid_t pid) {
  std::error_code ec;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::string p = std::to_string(pid);
  std::istringstream in(Slurp("/proc/" + p + "/task/" + p + "/children"));
  std::vector<pid_t> out;
  for (pid_t c; in >> c;) out.push_back(c);
  return out;
}

// Whether the process sleeps in a read or poll on standard input: the shell
// has drawn its screen and waits for a key.
bool WaitsForKey(pid_t pid) {
  std::istringstream in(Slurp("/proc/" + std::to_string(pid) + "/syscall"));
  long nr = -1;
  std::string arg0;
  in >> nr >> arg0;
  switch (nr) {
    case 0:  // read(0, ...)
      return arg0 == "0x0";
    case 7:
    case 23:
    case 270:
    case 271:  // poll, select, pselect6, ppoll
      return true;
    default:
      return false;
  }
}

template <typename F>
bool Until(F f, std::chrono::seconds timeout = std::chrono::seconds(20)) {
  auto end = Clock::now() + timeout;
  while (!f()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// fdk in a FlikDeck directory, on a pseudo terminal of 80x25 whose output is
// drained by a thread of its own (a full terminal would block the shell).
class Deck {
 public:
  bool Start(std::string& why) {
    char tmpl[] = "/tmp/fdkbench-XXXXXX";
    if (!mkdtemp(tmpl)) return why = "mkdtemp", false;
    root_ = tmpl;
    dir_ = root_ + "/DECK";
    hold_ = root_ + "/HOLD";
    std::string player = root_ + "/player.sh";
    std::ofstream(player) << "#!/bin/sh\nwhile [ -e '" << hold_ << "' ]; do sleep 0.01; done\n";
    fs::permissions(player, fs::perms::owner_all);
    std::string cmd = "'" + Program("flikdeck-setup") + "' --samples --player '" + player +
                      "' '" + dir_ + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) return why = "flikdeck-setup failed", false;
    fs::remove(dir_ + "/FLIKPIC.EXE");  // the title picture would wait for a key
    // Open the tag list at every start.
    std::string cnf = Slurp(dir_ + "/FLIKDECK.CNF");
    cnf.replace(cnf.rfind("\r\n \r\n"), 5, "\r\nTAGLIST\r\n");
    std::ofstream(dir_ + "/FLIKDECK.CNF", std::ios::binary) << cnf;

    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      return why = "no pseudo terminal", false;
    std::string slave = ptsname(master_);
    fdk_ = fork();
    if (fdk_ == 0) {
      setsid();
      int s = open(slave.c_str(), O_RDWR);
      ioctl(s, TIOCSCTTY, 0);
      winsize ws{25, 80, 0, 0};
      ioctl(s, TIOCSWINSZ, &ws);
      dup2(s, 0), dup2(s, 1), dup2(s, 2);
      if (s > 2) close(s);
      close(master_);
      if (chdir(dir_.c_str()) != 0) _exit(127);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      execl(Program("fdk").c_str(), "fdk", static_cast<char*>(nullptr));
      _exit(127);
    }
    drain_ = std::thread([this] {
      char buf[4096];
      while (read(master_, buf, sizeof buf) > 0) {
      }
    });
    return true;
  }

  // The shell, once it runs under fdk.
  pid_t Shell() const {
    for (pid_t c : ChildrenOf(fdk_))
      if (ExeOf(c) == shellExe_) return c;
    return 0;
  }
  pid_t Fdk() const { return fdk_; }
  bool IsResident(pid_t pid) const { return ExeOf(pid) == residentExe_; }
  void Key(const std::string& bytes) const {
    [[maybe_unused]] ssize_t n = write(master_, bytes.data(), bytes.size());
  }
  void Hold(bool on) const {
    if (on)
      std::ofstream(hold_) << "";
    else
      fs::remove(hold_);
  }
  // A child of fdk that is neither the shell nor fdk itself (still forking).
  bool PlayerRuns() const {
    for (pid_t c : ChildrenOf(fdk_)) {
      std::string exe = ExeOf(c);
      if (!exe.empty() && exe != shellExe_ && exe != fdkExe_ && exe != residentExe_) return true;
    }
    return false;
  }

  ~Deck() {
    Hold(false);
    if (fdk_ > 0) {
      if (pid_t s = Shell()) kill(s, SIGTERM);
      kill(fdk_, SIGTERM);
      waitpid(fdk_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);  // ends the drain thread's read
    if (drain_.joinable()) drain_.join();
    if (!root_.empty()) fs::remove_all(root_);
  }

 private:
  std::string root_, dir_, hold_;
  std::string shellExe_ = fs::canonical(Program("flikdeck")).string();
  std::string fdkExe_ = fs::canonical(Program("fdk")).string();
  std::string residentExe_ = fs::canonical(Program("fdk-resident")).string();
  int master_ = -1;
  pid_t fdk_ = -1;
  std::thread drain_;
};

// dash running a one-line script, measured while the script's command runs.
Memory DashMemory() {
  std::string script = "/tmp/fdkbench-dash.sh";
  std::ofstream(script) << "sleep 30\n";
  pid_t pid = fork();
  if (pid == 0) {
    execlp("dash", "dash", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Memory m;
  if (Until([&] { return !ChildrenOf(pid).empty(); })) m = MemoryOf(pid);
  for (pid_t c : ChildrenOf(pid)) kill(c, SIGTERM);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  fs::remove(script);
  return m;
}

void BM_MemoryEconomyCycle(benchmark::State& state) {
  Deck deck;
  std::string why;
  if (!deck.Start(why)) return state.SkipWithError(why.c_str());
  pid_t shell = 0;
  if (!Until([&] { return (shell = deck.Shell()) && WaitsForKey(shell); }))
    return state.SkipWithError("the shell did not open the tag list");

  double handover = 0, start = 0;
  Memory fdk, dash;
  int n = 0;
  for (auto _ : state) {
    bool first = n == 0;
    deck.Hold(first);
    auto t0 = Clock::now();
    deck.Key("\r");  // nothing tagged: the highlighted file
    if (!Until([&] { return deck.PlayerRuns(); }))
      return state.SkipWithError("the player did not start");
    auto t1 = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    handover += Ms(t1 - t0);
    if (first) {
      // Measure once the player has been handed over and fdk's resident
      // part sits in its wait for it (rt_sigtimedwait, 128). fdk itself
      // waits the same way for the player's first moments, before the
      // hand-over; an fdk that never hands over is measured after 2 s, as
      // it stands.
      pid_t pid = deck.Fdk();
      Until(
          [&] {
            if (!deck.IsResident(pid)) return false;
            std::ifstream sc("/proc/" + std::to_string(pid) + "/syscall");
            std::string nr;
            return (sc >> nr) && nr == "128";
          },
          std::chrono::seconds(2));
      fdk = MemoryOf(pid);
      dash = DashMemory();
      deck.Hold(false);
    }
    // FLIKDECK INTER: from the exec of the shell to its first wait for a key.
    if (!Until([&] { return (shell = deck.Shell()) != 0; }))
      return state.SkipWithError("the shell did not come back");
    auto t2 = Clock::now();
    if (!Until([&] { return WaitsForKey(shell); }))
      return state.SkipWithError("the shell did not open the tag list again");
    start += Ms(Clock::now() - t2);
    ++n;
  }
  deck.Key("\x1b");
  state.counters["handover_ms"] = handover / n;
  state.counters["shell_start_ms"] = start / n;
  state.counters["fdk_pss_kB"] = static_cast<double>(fdk.pss);
  state.counters["fdk_private_kB"] = static_cast<double>(fdk.priv);
  state.counters["fdk_rss_kB"] = static_cast<double>(fdk.rss);
  state.counters["dash_pss_kB"] = static_cast<double>(dash.pss);
  state.counters["dash_private_kB"] = static_cast<double>(dash.priv);
  state.counters["dash_rss_kB"] = static_cast<double>(dash.rss);
  bool met = fdk.pss >= 0 && fdk.pss <= dash.pss && fdk.priv <= dash.priv;
  std::fprintf(stderr,
               "cycle: hand-over %.1f ms vs shell start %.1f ms (aim: under 2x): %s\n"
               "cycle: while the player runs fdk PSS %ld kB, private %ld kB (RSS %ld kB); dash PSS "
               "%ld kB, private %ld kB (RSS %ld kB) (aim: PSS and private no more): %s\n",
               handover / n, start / n, handover < 2 * start ? "met" : "NOT MET", fdk.pss, fdk.priv,
               fdk.rss, dash.pss, dash.priv, dash.rss, met ? "met" : "NOT MET");
}
BENCHMARK(BM_MemoryEconomyCycle)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
