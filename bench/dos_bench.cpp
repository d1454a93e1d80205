// The directory search against a plain readdir+stat loop over the same
// folders, and resolving every name of a large folder one by one.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "dos/dos.h"

namespace {

// Folders of N files, kept for later runs. Half the names are plain 8.3
// names, half need an alias.
std::string Folder(int n) {
  return bench::KeptFolder("/tmp/fdk-dos-bench/n" + std::to_string(n), n, [](int i) {
    char name[64];
    if (i % 2 == 0) {
      std::snprintf(name, sizeof name, "a%06d.gl", i);
    } else {
      std::snprintf(name, sizeof name, "Animation %06d.gl", i);
    }
    return std::string(name);
  });
}

struct Drive {
  explicit Drive(int n) {
    std::string dir = Folder(n);
    machine.Mount('C', std::filesystem::path(dir).parent_path().string());
    mask = "C:\\N" + std::to_string(n) + "\\*.*";
  }
  dos::Machine machine;
  std::string mask;
};

// Find-first/find-next over every entry; how many there were.
int64_t FindAll(Drive& d) {
  dos::Search s;
  dos::DirEntry e;
  int64_t count = 0;
  for (dos::Error err = d.machine.FindFirst(d.mask, dos::attr::kAny, s, e); err == dos::kOk;
       err = d.machine.FindNext(s, e)) {
    ++count;
  }
  return count;
}

void PerEntry(benchmark::State& state, int64_t entries) {
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["per_entry"] = benchmark::Counter(
      static_cast<double>(entries),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Find-first/find-next over every entry, the folder's names cached.
void BM_FindAll(benchmark::State& state) {
  Drive d(static_cast<int>(state.range(0)));
  int64_t count = 0;
  for (auto _ : state) {
    count = FindAll(d);
    benchmark::DoNotOptimize(count);
  }
  PerEntry(state, count);
}

// The same on a fresh machine each time: the names are read and aliased too.
void BM_FindAllCold(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Folder(n);
  int64_t count = 0;
  for (auto _ : state) {
    Drive d(n);
    count = FindAll(d);
    benchmark::DoNotOptimize(count);
  }
  PerEntry(state, count);
}

// What the host itself needs to list the folder: readdir and one stat per entry.
void BM_PlainLoop(benchmark::State& state) {
  std::string dir = Folder(static_cast<int>(state.range(0)));
  int64_t count = 0;
  for (auto _ : state) {
    DIR* d = ::opendir(dir.c_str());
    count = 0;
    struct stat st;
    while (dirent* e = ::readdir(d)) {
      if (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0) ++count;
      benchmark::DoNotOptimize(st);
    }
    ::closedir(d);
  }
  PerEntry(state, count);
}

// Resolving each name of the folder one after the other.
void BM_ResolveEach(benchmark::State& state) {
  Drive d(static_cast<int>(state.range(0)));
  std::vector<std::string> paths;
  dos::Search s;
  dos::DirEntry e;
  std::string prefix = d.mask.substr(0, d.mask.size() - 3);
  for (dos::Error err = d.machine.FindFirst(d.mask, 0, s, e); err == dos::kOk;
       err = d.machine.FindNext(s, e)) {
    paths.push_back(prefix + e.name);
  }
  for (auto _ : state) {
    for (const std::string& p : paths) {
      dos::Resolved r;
      d.machine.Resolve(p, r);
      benchmark::DoNotOptimize(r);
    }
  }
  PerEntry(state, static_cast<int64_t>(paths.size()));
}

// Wall-clock time throughout: a large search spreads its stats over threads.
BENCHMARK(BM_FindAll)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FindAllCold)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlainLoop)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ResolveEach)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
