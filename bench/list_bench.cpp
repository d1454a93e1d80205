// The pick list: opening it on a large folder and presenting its first
// screen, beside `ls -l` on the same folder in the same run; and the cost of
// one highlight move in a folder of 20 entries and in one of 20,000.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "dos/dos.h"
#include "kit/context.h"
#include "kit/event.h"
#include "kit/file_list.h"
#include "kit/speaker.h"

extern char** environ;

namespace {

// A folder of N matching files ("A0000001.GL" ...), kept for later runs.
std::string Folder(int n) {
  return bench::KeptFolder("/tmp/fdk-list-bench/n" + std::to_string(n), n, [](int i) {
    char name[32];
    std::snprintf(name, sizeof name, "A%07d.GL", i + 1);
    return std::string(name);
  });
}

// Serves a fixed script over and over, then Esc; presenting costs nothing.
class BenchBackend : public kit::Backend {
 public:
  std::vector<kit::Event> script;
  void Rewind() { next_ = 0; }
  void Present(const kit::Screen& screen) override { benchmark::DoNotOptimize(screen.At(1, 1)); }
  kit::Event NextEvent(int) override {
    return next_ < script.size() ? script[next_++] : kit::Key(kit::key::kEsc);
  }
  void Delay(int) override {}

 private:
  size_t next_ = 0;
};

struct Setup {
  explicit Setup(int n) : folder(Folder(n)) {
    machine.Mount('C', folder);
    machine.SetCurrentDrive('C');
  }
  std::string folder;
  BenchBackend backend;
  kit::RecordingSpeaker speaker;
  kit::Context ctx{backend, speaker};
  dos::Machine machine;
};

// Fill, sort and run until the first screen is presented and Esc answered.
void OpenList(kit::Context& ctx, dos::Machine& machine) {
  kit::FileList list(ctx, machine);
  list.Fill("*.GL *.EXE", dos::attr::kAny);
  list.Sort();
  list.SetTitle(" Tag or Choose a File ");
  list.Run();
  benchmark::DoNotOptimize(list.Count());
}

// `ls -l` on the folder, its output to /dev/null.
void LsL(const std::string& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string dir = folder;
  char ls[] = "ls", l[] = "-l";
  char* argv[] = {ls, l, dir.data(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "ls", &actions, nullptr, argv, environ) == 0) {
    int status;
    ::waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A fresh DOS machine every time: nothing of an earlier read is cached.
void BM_OpenListFreshMachine(benchmark::State& state) {
  std::string folder = Folder(static_cast<int>(state.range(0)));
  BenchBackend backend;
  kit::RecordingSpeaker speaker;
  kit::Context ctx{backend, speaker};
  for (auto _ : state) {
    dos::Machine machine;
    machine.Mount('C', folder);
    machine.SetCurrentDrive('C');
    OpenList(ctx, machine);
  }
}
BENCHMARK(BM_OpenListFreshMachine)
    ->Arg(20)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The machine of a running shell, which keeps the names of folders it read.
void BM_OpenList(benchmark::State& state) {
  Setup s(static_cast<int>(state.range(0)));
  for (auto _ : state) OpenList(s.ctx, s.machine);
}
BENCHMARK(BM_OpenList)->Arg(20)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LsL(benchmark::State& state) {
  std::string folder = Folder(static_cast<int>(state.range(0)));
  for (auto _ : state) LsL(folder);
}
BENCHMARK(BM_LsL)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both, turn about, in one run: "ratio" is the list's time over ls -l's.
void BM_OpenListOverLsL(benchmark::State& state) {
  std::string folder = Folder(static_cast<int>(state.range(0)));
  BenchBackend backend;
  kit::RecordingSpeaker speaker;
  kit::Context ctx{backend, speaker};
  double list = 0, ls = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    LsL(folder);
    ls += Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    dos::Machine machine;
    machine.Mount('C', folder);
    machine.SetCurrentDrive('C');
    OpenList(ctx, machine);
    list += Seconds(t0);
  }
  state.counters["ratio"] = list / ls;
  state.counters["ls_ms"] = ls * 1000 / static_cast<double>(state.iterations());
  state.counters["list_ms"] = list * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OpenListOverLsL)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One highlight move (with its redraw and present), in a folder of N entries.
// The moves go down, across and by pages, so the large folder scrolls.
void BM_MoveHighlight(benchmark::State& state) {
  Setup s(static_cast<int>(state.range(0)));
  kit::FileList list(s.ctx, s.machine);
  list.Fill("*.GL", dos::attr::kAny);
  list.Sort();
  namespace key = kit::key;
  const int pattern[] = {key::kDown, key::kDown, key::kRight, key::kPgDn, key::kUp,
                         key::kLeft, key::kPgUp, key::kEnd,   key::kHome, key::kSpace};
  constexpr int kMoves = 1000;
  for (int i = 0; i < kMoves; ++i) s.backend.script.push_back(kit::Key(pattern[i % 10]));
  for (auto _ : state) {
    s.backend.Rewind();
    list.Run();
  }
  state.counters["per_move"] = benchmark::Counter(
      kMoves, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MoveHighlight)->Arg(20)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
