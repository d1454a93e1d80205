// What the tests of the shell's layers share (core, ui, config, browse): a
// temporary folder mounted as C:, the scripted backend, a recording speaker, a
// runner that records what EXEC starts, and readers of what was on screen.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/shell_state.h"
#include "dos/dos.h"
#include "dos/temp_drive.h"
#include "kit/context.h"
#include "kit/event.h"
#include "kit/scripted_backend.h"
#include "kit/speaker.h"

namespace core::testing {

namespace fs = std::filesystem;

// Keeps what EXEC handed over, and the screen as it stood when the child
// started; answers with `answer`.
class RecordingRunner : public dos::Runner {
 public:
  explicit RecordingRunner(const kit::Screen& screen) : screen_(screen) {}
  dos::Error Run(const dos::ExecRequest& request) override {
    requests.push_back(request);
    screens.push_back(screen_);
    return answer;
  }
  std::vector<std::string> Programs() const {
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(r.dosProgram);
    return out;
  }
  std::vector<std::string> Tails() const {
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(r.tail);
    return out;
  }
  std::vector<dos::ExecRequest> requests;
  std::vector<kit::Screen> screens;
  dos::Error answer = dos::kOk;

 private:
  const kit::Screen& screen_;
};

// The scripted backend with a hook on every presented screen.
class WatchedBackend : public kit::ScriptedBackend {
 public:
  void Present(const kit::Screen& screen) override {
    kit::ScriptedBackend::Present(screen);
    if (onPresent) onPresent(screen);
  }
  std::function<void(const kit::Screen&)> onPresent;
};

// The rows inside the single-line framed box whose top line holds `title`,
// frame left out; empty when no such box is on the screen.
inline std::vector<std::string> BoxRows(const kit::Screen& s, const std::string& title) {
  const kit::FrameChars fc = kit::FrameStyle(1);
  for (int y = 1; y <= kit::kRows; ++y) {
    std::string row = s.RowText(y);
    size_t pos = row.find(title);
    if (pos == std::string::npos) continue;
    size_t x1 = row.rfind(static_cast<char>(fc.tl), pos);
    size_t x2 = row.find(static_cast<char>(fc.tr), pos + title.size());
    if (x1 == std::string::npos || x2 == std::string::npos) continue;
    std::vector<std::string> rows;
    for (int yy = y + 1; yy <= kit::kRows; ++yy) {
      std::string r = s.RowText(yy);
      if (static_cast<uint8_t>(r[x1]) != fc.l) break;
      rows.push_back(r.substr(x1 + 1, x2 - x1 - 1));
    }
    return rows;
  }
  return {};
}

inline std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The shell over drive C:. `home` is made and made current before each
// test; with none, C:\ stays empty and current.
class ShellTest : public dos::testing::TempDrive {
 protected:
  explicit ShellTest(std::string home = "FDK") : home_(std::move(home)) {}

  void SetUp() override {
    TempDrive::SetUp();
    if (HasFatalFailure()) return;
    if (!home_.empty()) Cd(home_);
    core::ResetState();
    core::Sys = {&ctx_, &machine_};
    machine_.SetRunner(&runner_);
  }
  void TearDown() override {
    core::Sys = {};
    TempDrive::TearDown();
  }

  // Back to a fresh start for the next case of a table: an empty C:\ with
  // the home directory current, a zero state, nothing recorded.
  void Fresh() {
    for (const auto& e : fs::directory_iterator(root_)) fs::remove_all(e.path());
    if (!home_.empty()) Cd(home_);
    core::ResetState();
    backend_.frames.clear();
    backend_.delays.clear();
    speaker_.tones.clear();
    runner_.requests.clear();
    runner_.screens.clear();
    runner_.answer = dos::kOk;
  }

  // Makes the folder and the DOS machine's current directory.
  void Cd(const std::string& rel) {
    MakeDir(rel);
    ASSERT_EQ(machine_.SetCurrentFromHost(Host(rel)), dos::kOk);
  }
  // A FlikDeck directory: the shell and the player in C:\FDK.
  void InstallShell() {
    MakeFile("FDK/FLIKDECK.EXE");
    MakeFile("FDK/GRASPRT.EXE");
  }
  // Queues keys for the screens to read.
  void Script(const std::vector<kit::Event>& keys) {
    for (const auto& e : keys) backend_.Push(e);
  }

  // The distinct boxes titled `title`, in the order they were presented.
  std::vector<std::vector<std::string>> Dialogs(const std::string& title) const {
    std::vector<std::vector<std::string>> out;
    bool open = false;  // the box was on the frame before
    for (const auto& f : backend_.frames) {
      auto rows = BoxRows(f, title);
      for (auto& r : rows) r = TrimRight(r);
      if (!rows.empty() && (!open || out.back() != rows)) out.push_back(rows);
      open = !rows.empty();
    }
    return out;
  }
  // The first rows of a box are its lines (trailing blanks cannot be seen),
  // and a later row holds the button.
  static void ExpectBoxLines(const std::vector<std::string>& rows,
                             const std::vector<std::string>& lines, const std::string& button) {
    ASSERT_GT(rows.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(rows[i], TrimRight(lines[i])) << "line " << i + 1;
    bool found = false;
    for (size_t i = lines.size(); i < rows.size(); ++i) {
      found = found || rows[i].find(button) != std::string::npos;
    }
    EXPECT_TRUE(found) << "button " << button;
  }
  // The first presented screen from `from` on that shows the text, or -1.
  int FirstFrameWith(const std::string& text, int from = 0) const {
    for (size_t i = from; i < backend_.frames.size(); ++i) {
      for (int y = 1; y <= kit::kRows; ++y) {
        if (backend_.frames[i].RowText(y).find(text) != std::string::npos) return int(i);
      }
    }
    return -1;
  }
  bool AnyFrameHas(const std::string& text) const { return FirstFrameWith(text) >= 0; }
  // How many times the tones were played one after the other.
  int Count(const std::vector<std::pair<int, int>>& pattern) const {
    int n = 0;
    const auto& t = speaker_.tones;
    for (size_t i = 0; i + pattern.size() <= t.size(); ++i) {
      if (std::equal(pattern.begin(), pattern.end(), t.begin() + i)) ++n;
    }
    return n;
  }
  int SuccessBeeps() const { return Count({{200, 70}, {300, 70}, {400, 70}, {500, 70}, {0, 0}}); }
  int ErrorBeeps() const { return Count({{200, 100}, {75, 200}, {0, 0}}); }

  WatchedBackend backend_;
  kit::RecordingSpeaker speaker_;
  kit::Context ctx_{backend_, speaker_};
  RecordingRunner runner_{ctx_.screen};

 private:
  std::string home_;
};

// C:\ empty and current: for screens whose tests lay out their own folders.
class DriveRootTest : public ShellTest {
 protected:
  DriveRootTest() : ShellTest("") {}
};

// The lines of a DOS text file, joined with CR LF.
inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

}  // namespace core::testing
