// fdk against dash, in the same run, each running the same work: dash runs
// the equivalent shell script. Runs alternate between the two, each going
// first in turn, and the medians are compared.
//
//   echo_1000    1000 ECHO lines          aim: at most dash's time
//   rem_1000     1000 REM lines           aim: at most dash's time
//   programs_200 200 runs of one external program   aim: at most dash's time
//   if_exist_1000  1000 lines IF EXIST A.GL ECHO x >NUL, against
//                [ -e a.gl ] && echo x >/dev/null      aim: at most 2x dash
//   for_1000     FOR %%F IN (GLS\*.GL) DO ECHO %%F >NUL over 1000 files,
//                against for f in gls/*.gl; do echo "$f" >/dev/null; done
//                                                     aim: at most 2x dash
//   busy_tmp     echo_1000 and programs_200 while another process makes and
//                removes a file in /tmp every millisecond
//                                         aim: at most 1.2x the quiet run
//   memory       PSS and private memory (smaps_rollup) of fdk and of dash
//                while a program started by them runs; RSS beside them.
//                aim: PSS and private at most dash's
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Repeat(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

// A folder holding the batch files, the scripts and the program they run;
// kept for the whole benchmark program, so the files have aged by the time
// most runs read them. fdk lists the folders on the way to it once per run,
// as it would a user's ~/flikdeck; the one below /tmp is for the busy runs.
class Work {
 public:
  explicit Work(const std::string& base) {
    std::string tmpl = base + "/fdkbatch-XXXXXX";
    if (mkdtemp(tmpl.data())) dir_ = tmpl;
    if (dir_.empty()) return;
    // The same native program for both: a DOS name for fdk, a path for dash.
    fs::copy_file("/bin/true", dir_ + "/NOOP.EXE");
    hold_ = dir_ + "/HOLD";
    WriteFile(dir_ + "/WAIT.EXE", "#!/bin/sh\nwhile [ -e '" + hold_ + "' ]; do sleep 0.01; done\n");
    fs::permissions(dir_ + "/WAIT.EXE", fs::perms::owner_all);
    const std::string off = "@ECHO OFF\r\n";
    WriteFile(dir_ + "/ECHO.BAT", off + Repeat("ECHO hello, world\r\n", 1000));
    WriteFile(dir_ + "/ECHO.SH", Repeat("echo hello, world\n", 1000));
    WriteFile(dir_ + "/REM.BAT", off + Repeat("REM hello, world\r\n", 1000));
    WriteFile(dir_ + "/REM.SH", Repeat(": hello, world\n", 1000));
    WriteFile(dir_ + "/PROGS.BAT", off + Repeat("NOOP\r\n", 200));
    WriteFile(dir_ + "/PROGS.SH", Repeat("./NOOP.EXE\n", 200));
    WriteFile(dir_ + "/WAIT.BAT", off + "WAIT\r\n");
    WriteFile(dir_ + "/WAIT.SH", "./WAIT.EXE\n");
    // The same files for both: a.gl is A.GL in DOS, f0001.gl F0001.GL.
    WriteFile(dir_ + "/a.gl", "GL");
    fs::create_directories(dir_ + "/gls");
    for (int i = 1; i <= 1000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%04d.gl", i);
      WriteFile(dir_ + "/gls/" + name, "GL");
    }
    WriteFile(dir_ + "/IFEXIST.BAT", off + Repeat("IF EXIST A.GL ECHO x >NUL\r\n", 1000));
    WriteFile(dir_ + "/IFEXIST.SH", Repeat("[ -e a.gl ] && echo x >/dev/null\n", 1000));
    WriteFile(dir_ + "/FOR.BAT", off + "FOR %%F IN (GLS\\*.GL) DO ECHO %%F >NUL\r\n");
    WriteFile(dir_ + "/FOR.SH", "for f in gls/*.gl; do echo \"$f\" >/dev/null; done\n");
  }
  ~Work() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  bool Ok() const { return !dir_.empty(); }
  const std::string& Dir() const { return dir_; }
  const std::string& Hold() const { return hold_; }

 private:
  std::string dir_, hold_;
};

bool g_noStore = false;

Work& TheWork() {
  static Work w(FDK_BINARY_DIR);
  return w;
}
Work& TmpWork() {
  static Work w("/tmp");
  return w;
}

// Starts `argv` in a work folder, output to /dev/null.
pid_t Start(const std::vector<std::string>& argv, const Work& work = TheWork()) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0), dup2(null, 1), dup2(null, 2);
    if (chdir(work.Dir().c_str()) != 0) _exit(127);
    // fdk's alias store of its own, so that no other user of the store on
    // this machine holds its lock meanwhile; or, to show what the store
    // costs, none (relative folders count as unset).
    if (g_noStore) {
      setenv("XDG_STATE_HOME", "none", 1);
      setenv("HOME", "none", 1);
    } else {
      setenv("XDG_STATE_HOME", (work.Dir() + "/state").c_str(), 1);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

double RunMs(const std::vector<std::string>& argv, const Work& work = TheWork()) {
  auto t0 = Clock::now();
  pid_t pid = Start(argv, work);
  int status = 0;
  waitpid(pid, &status, 0);
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Pair {
  double fdk = 0, dash = 0;
};

// Alternating runs of fdk on NAME.BAT and dash on NAME.SH, taking turns
// going first (dash, fdk, fdk, dash, ...), so that each comes after each as
// often: a run is quicker or slower for what ran just before it (on the
// build machine either one's 200 programs took 5 to 15% longer after dash's
// run than after fdk's).
Pair Compare(const std::string& name, int rounds) {
  std::vector<double> f, d;
  for (int i = 0; i < rounds; ++i) {
    bool dashFirst = i % 2 == 0;
    if (dashFirst) d.push_back(RunMs({"dash", name + ".SH"}));
    f.push_back(RunMs({Program("fdk"), name + ".BAT"}));
    if (!dashFirst) d.push_back(RunMs({"dash", name + ".SH"}));
  }
  return {Median(f), Median(d)};
}

void Report(benchmark::State& state, const char* what, const Pair& p, double aim) {
  double ratio = p.fdk / p.dash;
  state.counters["fdk_ms"] = p.fdk;
  state.counters["dash_ms"] = p.dash;
  state.counters["ratio"] = ratio;
  std::fprintf(stderr, "batch: %-13s fdk %7.2f ms, dash %7.2f ms: %.2fx (aim: at most %.1fx): %s\n",
               what, p.fdk, p.dash, ratio, aim, ratio <= aim ? "met" : "NOT MET");
}

void Lines(benchmark::State& state, const char* name, const char* what, double aim, int rounds) {
  if (!TheWork().Ok()) return state.SkipWithError("no work folder");
  Compare(name, 2);  // warm the page cache and let the files age
  Pair p;
  for (auto _ : state) p = Compare(name, rounds);
  Report(state, what, p, aim);
}

// For comparison, what the alias store costs: fdk with names for each
// process alone.
void WithoutStore(benchmark::State& state, const char* name, const char* what, double aim,
                  int rounds) {
  g_noStore = true;
  Lines(state, name, what, aim, rounds);
  g_noStore = false;
}

void BM_Echo1000(benchmark::State& state) { Lines(state, "ECHO", "echo_1000", 1.0, 42); }
void BM_Rem1000(benchmark::State& state) { Lines(state, "REM", "rem_1000", 1.0, 42); }
void BM_Programs200(benchmark::State& state) { Lines(state, "PROGS", "programs_200", 1.0, 12); }
BENCHMARK(BM_Echo1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rem1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Programs200)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_IfExist1000(benchmark::State& state) { Lines(state, "IFEXIST", "if_exist_1000", 2.0, 42); }
void BM_For1000(benchmark::State& state) { Lines(state, "FOR", "for_1000", 2.0, 42); }
BENCHMARK(BM_IfExist1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_For1000)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_Programs200NoAliasStore(benchmark::State& state) {
  WithoutStore(state, "PROGS", "programs_200 without the alias store", 1.0, 12);
}
BENCHMARK(BM_Programs200NoAliasStore)->Iterations(1)->Unit(benchmark::kMillisecond);

// Another process that creates and removes a file in /tmp every millisecond,
// so that /tmp has always just changed.
class BusyTmp {
 public:
  BusyTmp() {
    pid_ = fork();
    if (pid_ == 0) {
      std::string f = "/tmp/fdkbusy-" + std::to_string(getpid());
      for (;;) {
        int fd = open(f.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
        usleep(500);
        unlink(f.c_str());
        usleep(500);
      }
    }
  }
  ~BusyTmp() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      fs::remove("/tmp/fdkbusy-" + std::to_string(pid_));
    }
  }

 private:
  pid_t pid_ = -1;
};

// Blocks of quiet and busy runs in turn, so that the machine's own load
// weighs on both alike; /tmp is left a second to age before a quiet block.
void Busy(benchmark::State& state, const char* name, const char* what, int rounds) {
  const Work& work = TmpWork();
  if (!work.Ok()) return state.SkipWithError("no work folder");
  const std::vector<std::string> fdk = {Program("fdk"), std::string(name) + ".BAT"};
  std::vector<double> quiet, busy;
  RunMs(fdk, work);
  for (auto _ : state) {
    for (int block = 0; block < 3; ++block) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));
      for (int i = 0; i < rounds; ++i) quiet.push_back(RunMs(fdk, work));
      BusyTmp changer;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for (int i = 0; i < rounds; ++i) busy.push_back(RunMs(fdk, work));
    }
  }
  double q = Median(quiet), b = Median(busy), ratio = b / q;
  state.counters["quiet_ms"] = q;
  state.counters["busy_ms"] = b;
  state.counters["ratio"] = ratio;
  std::fprintf(stderr,
               "batch: %-13s busy /tmp %7.2f ms, quiet %7.2f ms: %.2fx (aim: at most 1.2x): %s\n",
               what, b, q, ratio, ratio <= 1.2 ? "met" : "NOT MET");
}

void BM_EchoBusyTmp(benchmark::State& state) { Busy(state, "ECHO", "echo_1000", 15); }
void BM_ProgramsBusyTmp(benchmark::State& state) { Busy(state, "PROGS", "programs_200", 4); }
BENCHMARK(BM_EchoBusyTmp)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramsBusyTmp)->Iterations(1)->Unit(benchmark::kMillisecond);

using bench::Memory;
using bench::MemoryOf;

bool HasChild(pid_t pid) {
  std::string p = std::to_string(pid);
  std::ifstream in("/proc/" + p + "/task/" + p + "/children");
  pid_t c;
  return static_cast<bool>(in >> c);
}

// The interpreter's memory once the program it started waits.
Memory WhileChildRuns(const std::vector<std::string>& argv) {
  WriteFile(TheWork().Hold(), "");
  pid_t pid = Start(argv);
  auto end = Clock::now() + std::chrono::seconds(10);
  while (!HasChild(pid) && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Let it settle in its wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Memory m = MemoryOf(pid);
  fs::remove(TheWork().Hold());
  waitpid(pid, nullptr, 0);
  return m;
}

void BM_MemoryWhileAProgramRuns(benchmark::State& state) {
  if (!TheWork().Ok()) return state.SkipWithError("no work folder");
  Memory f, d;
  for (auto _ : state) {
    d = WhileChildRuns({"dash", "WAIT.SH"});
    f = WhileChildRuns({Program("fdk"), "WAIT.BAT"});
  }
  state.counters["fdk_pss_kB"] = static_cast<double>(f.pss);
  state.counters["fdk_private_kB"] = static_cast<double>(f.priv);
  state.counters["fdk_rss_kB"] = static_cast<double>(f.rss);
  state.counters["dash_pss_kB"] = static_cast<double>(d.pss);
  state.counters["dash_private_kB"] = static_cast<double>(d.priv);
  state.counters["dash_rss_kB"] = static_cast<double>(d.rss);
  bool met = f.pss >= 0 && f.pss <= d.pss && f.priv <= d.priv;
  std::fprintf(stderr,
               "batch: memory        fdk PSS %ld kB, private %ld kB (RSS %ld kB); dash PSS %ld kB, "
               "private %ld kB (RSS %ld kB) (aim: PSS and private no more): %s\n",
               f.pss, f.priv, f.rss, d.pss, d.priv, d.rss, met ? "met" : "NOT MET");
}
BENCHMARK(BM_MemoryWhileAProgramRuns)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
