// flikplay --export beside --dump of the same show (medians of interleaved
// runs of the real program, DEMO.GL of the samples):
//
//   export_gif  `flikplay --export OUT.gif DEMO.GL` beside
//               `flikplay --dump DIR DEMO.GL`             aim: at most 2x
//   export_webm `flikplay --export OUT.webm DEMO.GL`, the same way (no aim:
//               the film encoder's own cost)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs the program with `args`, its output to /dev/null; the milliseconds
// it took, or -1 when it failed.
double Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t io;
  posix_spawn_file_actions_init(&io);
  posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
  auto t0 = Clock::now();
  pid_t pid = -1;
  int err = posix_spawn(&pid, argv[0], &io, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&io);
  if (err != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Beside(benchmark::State& state, const std::string& ext) {
  const std::string bin = FDK_BINARY_DIR;
  const std::string player = bin + "/flikplay", demo = bin + "/samples/DEMO.GL";
  const std::string dir = fs::temp_directory_path() / "fdk-export-bench";
  fs::create_directories(dir);
  std::vector<double> dumps, exports;
  for (auto _ : state) {
    fs::remove_all(dir + "/stills");
    double d = Run({player, "--dump", dir + "/stills", demo});
    double e = Run({player, "--export", dir + "/demo." + ext, demo});
    if (d < 0 || e < 0) {
      state.SkipWithError("flikplay failed");
      break;
    }
    dumps.push_back(d);
    exports.push_back(e);
    state.SetIterationTime(e / 1000);
  }
  fs::remove_all(dir);
  state.counters["dump_ms"] = Median(dumps);
  state.counters["export_ms"] = Median(exports);
  state.counters["x_dump"] = Median(dumps) > 0 ? Median(exports) / Median(dumps) : 0;
}

void export_gif(benchmark::State& state) { Beside(state, "gif"); }
void export_webm(benchmark::State& state) { Beside(state, "webm"); }

}  // namespace

BENCHMARK(export_gif)->UseManualTime()->Iterations(21)->Unit(benchmark::kMillisecond);
BENCHMARK(export_webm)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
