// The shell's spine: one whole run from start-up to "Have a nice day!" in a
// FlikDeck directory (settings read and checked, main menu, quit, both files
// rewritten), and the two file rewrites on their own.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/batch_file.h"
#include "core/program.h"
#include "core/settings.h"
#include "core/shell_state.h"
#include "dos/dos.h"
#include "kit/context.h"
#include "kit/event.h"
#include "kit/speaker.h"

namespace {

namespace fs = std::filesystem;

// Answers Esc then Enter (menu, then " Seen Enough? ") over and over; presenting costs nothing.
class QuitBackend : public kit::Backend {
 public:
  void Present(const kit::Screen& screen) override { benchmark::DoNotOptimize(screen.At(1, 1)); }
  kit::Event NextEvent(int) override {
    return kit::Key(n_++ % 2 == 0 ? kit::key::kEsc : kit::key::kEnter);
  }
  void Delay(int) override {}

 private:
  long n_ = 0;
};

class SilentSpeaker : public kit::Speaker {
 public:
  void Tone(int, int) override {}
  void Silence() override {}
};

// A FlikDeck directory in a fresh temporary folder mounted as C:, current.
struct Deck {
  Deck() {
    std::string tmpl = (fs::temp_directory_path() / "fdk-shell-bench-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    fs::create_directories(root + "/FDK");
    for (const char* f : {"FLIKDECK.EXE", "GRASPRT.EXE", "FDK.BAT"}) {
      std::ofstream(root + "/FDK/" + f) << "x";
    }
    machine.Mount('C', root);
    machine.SetCurrentFromHost(root + "/FDK");
    core::ResetState();
    core::Sys = {&ctx, &machine};
  }
  ~Deck() {
    core::Sys = {};
    fs::current_path("/");
    fs::remove_all(root);
  }
  std::string root;
  QuitBackend backend;
  SilentSpeaker speaker;
  kit::Context ctx{backend, speaker};
  dos::Machine machine;
};

void BM_StartToQuit(benchmark::State& state) {
  Deck deck;
  for (auto _ : state) {
    core::ResetState();
    benchmark::DoNotOptimize(core::RunShell("START"));
  }
}
BENCHMARK(BM_StartToQuit)->Unit(benchmark::kMicrosecond);

void BM_WriteSettings(benchmark::State& state) {
  Deck deck;
  core::State.AnimDir = "C:\\ANIMS";
  core::State.ShellDir = "C:\\FDK";
  for (auto _ : state) core::WriteSettings();
}
BENCHMARK(BM_WriteSettings)->Unit(benchmark::kMicrosecond);

class ManyTags : public core::TagSource {
 public:
  explicit ManyTags(int n) : n_(n) {}
  int32_t Count() const override { return n_; }
  bool Tagged(int32_t) const override { return true; }
  std::string Name(int32_t i) const override {
    return "A" + std::to_string(1000000 + i) + (i % 2 ? ".GL" : ".EXE");
  }
  std::string HighlightedPath() const override { return "A.GL"; }

 private:
  int n_;
};

// The tag list's batch file for N tagged files, half of them .EXE blocks.
void BM_WriteTagBatch(benchmark::State& state) {
  Deck deck;
  core::State.AnimDir = "C:\\ANIMS";
  core::State.ShellDir = "C:\\FDK";
  ManyTags tags(static_cast<int>(state.range(0)));
  for (auto _ : state) core::WriteTagBatch(tags);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteTagBatch)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
