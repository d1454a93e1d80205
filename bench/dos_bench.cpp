// DOS names and the directory search:
// - numbering a folder's names, in memory, for each pattern of names at 1k,
//   20k, 100k and 200k names (per_entry should barely grow with the size);
// - the search over a folder of each pattern on disk, beside
//   `find DIR -maxdepth 1 -printf '%s %T@\n'` on the same folder (vs_find):
//   the first listing, which writes the names into the alias store; a new
//   process's listing, which reads them back; and a listing from the cache;
// - a folder that another process changes every 50 ms, looked up in a loop:
//   how many listings per change;
// - resolving every name of a folder one after the other.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_util.h"
#include "dos/dos.h"
#include "dos/names.h"

namespace {

using NameOf = std::string (*)(int);

std::string Fmt(const char* f, auto... args) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, args...);
  return buf;
}

// Six-character stems that share their first `shared` characters, the rest
// counting up in letters, `per` names to a stem, each name too long for 8.3.
template <int shared, int per>
std::string Stems(int i) {
  std::string stem = std::string("abcd").substr(0, shared);
  int k = i / per;
  for (int c = shared; c < 6; ++c, k /= 26) stem += static_cast<char>('a' + k % 26);
  return stem + Fmt(" %d.gl", i);
}

struct Pattern {
  const char* name;
  NameOf make;
};

const Pattern kPatterns[] = {
    {"clean", [](int i) { return Fmt("A%06d.GL", i); }},  // DOS-era names
    {"lower", [](int i) { return Fmt("a%06d.gl", i); }},  // 8.3 once upper-cased
    {"one_stem", [](int i) { return Fmt("animation %06d.gl", i); }},
    {"prefix1_x10", Stems<1, 10>},
    {"prefix4_x10", Stems<4, 10>},
    {"prefix2_x100", Stems<2, 100>},
    {"prefix3_x1000", Stems<3, 1000>},
    {"case", [](int i) { return Fmt(i % 2 ? "f%06d.gl" : "F%06d.GL", i / 2); }},
};

const int kSizes[] = {1000, 20000, 100000, 200000};
const int kDiskSizes[] = {20000, 100000};

void PerEntry(benchmark::State& state, int64_t entries) {
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["per_entry"] = benchmark::Counter(
      static_cast<double>(entries),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// --- numbering in memory ---

void BM_Numbering(benchmark::State& state, NameOf make) {
  int n = static_cast<int>(state.range(0));
  dos::detail::NameTable names;
  for (int i = 0; i < n; ++i) names.Add(make(i), DT_REG);
  for (auto _ : state) {
    dos::detail::NameTable t = names;
    dos::detail::AssignDosNames(t);
    benchmark::DoNotOptimize(t.named);
  }
  PerEntry(state, n);
}

// --- the search on disk ---

const std::string kRoot = "/tmp/fdk-dos-bench";

// "P3N100" for the fourth pattern at 100k names: a clean 8.3 name, so the
// mask below is plain.
std::string FolderName(const Pattern& p, int n) {
  return Fmt("P%dN%d", static_cast<int>(&p - kPatterns), n / 1000);
}

std::string Folder(const Pattern& p, int n) {
  return bench::KeptFolder(kRoot + "/" + FolderName(p, n), n, p.make);
}

// The mask of the folder on a machine whose C: is kRoot.
std::string Mask(const Pattern& p, int n) {
  Folder(p, n);
  return "C:\\" + FolderName(p, n) + "\\*.*";
}

// Find-first/find-next over every entry; how many there were.
int64_t FindAll(const dos::Machine& m, const std::string& mask) {
  dos::Search s;
  dos::DirEntry e;
  int64_t count = 0;
  for (dos::Error err = m.FindFirst(mask, dos::attr::kAny, s, e); err == dos::kOk;
       err = m.FindNext(s, e)) {
    ++count;
  }
  return count;
}

// The best of a few runs of find over the folder, in seconds.
double FindSeconds(const std::string& dir) {
  static std::map<std::string, double> known;
  if (auto it = known.find(dir); it != known.end()) return it->second;
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system(("find '" + dir + "' -maxdepth 1 -printf '%s %T@\\n' >/dev/null").c_str());
    auto t1 = std::chrono::steady_clock::now();
    if (rc == 0) best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return known[dir] = best;
}

void VsFind(benchmark::State& state, const std::string& dir) {
  state.counters["vs_find"] =
      benchmark::Counter(FindSeconds(dir), benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

// The alias store of the benchmarks, apart from the user's own.
std::string StoreFile(const char* which) { return kRoot + "/state-" + which + "/aliases.db"; }

void Forget(const std::string& store) {
  for (const char* side : {"", "-wal", "-shm"}) std::filesystem::remove(store + side);
}

enum class Start { kFirstListing, kStored, kCached };

void BM_Search(benchmark::State& state, const Pattern* p, Start start) {
  int n = static_cast<int>(state.range(0));
  std::string dir = Folder(*p, n), mask = Mask(*p, n);
  std::string store = StoreFile(start == Start::kFirstListing ? "first" : "kept");
  FindSeconds(dir);
  auto machine = [&] {
    auto m = std::make_unique<dos::Machine>();
    m->Mount('C', kRoot);
    m->UseAliasStore(store);
    return m;
  };
  std::unique_ptr<dos::Machine> cached = machine();
  FindAll(*cached, mask);  // the store holds the folder's names from here on
  int64_t count = 0;
  for (auto _ : state) {
    if (start == Start::kCached) {
      count = FindAll(*cached, mask);
    } else {
      state.PauseTiming();
      if (start == Start::kFirstListing) Forget(store);
      auto m = machine();  // a new process: nothing cached
      state.ResumeTiming();
      count = FindAll(*m, mask);
      state.PauseTiming();
      m.reset();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(count);
  }
  PerEntry(state, count);
  VsFind(state, dir);
}

// What find itself costs, for the same folders.
void BM_Find(benchmark::State& state, const Pattern* p) {
  std::string dir = Folder(*p, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int rc = std::system(("find '" + dir + "' -maxdepth 1 -printf '%s %T@\\n' >/dev/null").c_str());
    benchmark::DoNotOptimize(rc);
  }
}

// --- a busy folder ---

// Another process writes a new file into a folder of 200 every 50 ms while
// this one resolves a path through it as fast as it can for two seconds.
void BM_BusyFolder(benchmark::State& state) {
  std::string dir = kRoot + "/busy";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/sub");
  for (int i = 0; i < 200; ++i) {
    if (FILE* f = std::fopen((dir + Fmt("/file %03d.txt", i)).c_str(), "w")) std::fclose(f);
  }
  for (auto _ : state) {
    pid_t writer = ::fork();
    if (writer == 0) {
      for (int i = 0;; ++i) {
        if (FILE* f = std::fopen((dir + Fmt("/new %05d.tmp", i)).c_str(), "w")) std::fclose(f);
        ::usleep(50000);
      }
    }
    dos::detail::NameCache cache;
    int64_t lookups = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      auto table = cache.Get(dir);
      benchmark::DoNotOptimize(table->Find("SUB"));
      ++lookups;
    }
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    int64_t changes = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      changes += e.path().extension() == ".tmp";
    }
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (e.path().extension() == ".tmp") std::filesystem::remove(e.path());
    }
    state.counters["lookups"] = static_cast<double>(lookups);
    state.counters["changes"] = static_cast<double>(changes);
    state.counters["listings"] = static_cast<double>(cache.Listings());
    state.counters["listings_per_change"] =
        static_cast<double>(cache.Listings()) / static_cast<double>(std::max<int64_t>(changes, 1));
  }
}

// --- resolving names one by one ---

void BM_ResolveEach(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  const Pattern& p = kPatterns[2];
  std::string dir = Folder(p, n), mask = Mask(p, n);
  dos::Machine m;
  m.Mount('C', kRoot);
  std::vector<std::string> paths;
  dos::Search s;
  dos::DirEntry e;
  std::string prefix = mask.substr(0, mask.size() - 3);
  for (dos::Error err = m.FindFirst(mask, 0, s, e); err == dos::kOk; err = m.FindNext(s, e)) {
    paths.push_back(prefix + e.name);
  }
  for (auto _ : state) {
    for (const std::string& path : paths) {
      dos::Resolved r;
      m.Resolve(path, r);
      benchmark::DoNotOptimize(r);
    }
  }
  PerEntry(state, static_cast<int64_t>(paths.size()));
}

// Wall-clock time throughout: a large search spreads its stats over threads.
[[maybe_unused]] const bool kRegistered = [] {
  for (const Pattern& p : kPatterns) {
    auto* b = benchmark::RegisterBenchmark((std::string("Numbering/") + p.name).c_str(),
                                           BM_Numbering, p.make);
    // CPU time: one thread, and the least disturbed by a busy machine.
    for (int n : kSizes) b->Arg(n);
    b->Unit(benchmark::kMillisecond)
        ->Repetitions(3)
        ->ComputeStatistics("min", [](const std::vector<double>& v) {
          return *std::min_element(v.begin(), v.end());
        });
  }
  for (const Pattern& p : kPatterns) {
    struct Kind {
      const char* name;
      Start start;
    } kinds[] = {{"FirstListing", Start::kFirstListing},
                 {"Stored", Start::kStored},
                 {"Cached", Start::kCached}};
    auto* f = benchmark::RegisterBenchmark((std::string("Find/") + p.name).c_str(), BM_Find, &p);
    for (int n : kDiskSizes) f->Arg(n);
    f->Unit(benchmark::kMillisecond)->UseRealTime();
    for (const Kind& k : kinds) {
      auto* b = benchmark::RegisterBenchmark(
          (std::string("Search") + k.name + "/" + p.name).c_str(), BM_Search, &p, k.start);
      for (int n : kDiskSizes) b->Arg(n);
      b->Unit(benchmark::kMillisecond)->UseRealTime();
    }
  }
  benchmark::RegisterBenchmark("BusyFolder", BM_BusyFolder)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ResolveEach", BM_ResolveEach)
      ->Arg(1000)
      ->Arg(20000)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
