// What the tests of the shell's spine share (core, ui and config): a
// temporary folder mounted as C: with C:\FDK current, the scripted backend, a
// recording speaker, a runner that records what EXEC starts, and readers of
// the dialogs that were on screen.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/shell_state.h"
#include "dos/dos.h"
#include "kit/context.h"
#include "kit/scripted_backend.h"
#include "kit/speaker.h"

namespace core::testing {

namespace fs = std::filesystem;

// Records every program started, and answers with `answer`.
class RecordingRunner : public dos::Runner {
 public:
  dos::Error Run(const dos::ExecRequest& request) override {
    programs.push_back(request.dosProgram);
    tails.push_back(request.tail);
    return answer;
  }
  std::vector<std::string> programs;
  std::vector<std::string> tails;
  dos::Error answer = dos::kOk;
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

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = fs::current_path();
    std::string tmpl = (fs::temp_directory_path() / "fdk-shell-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    ASSERT_EQ(machine_.Mount('C', root_), dos::kOk);
    Cd("FDK");
    core::ResetState();
    core::Sys = {&ctx_, &machine_};
    machine_.SetRunner(&runner_);
  }
  void TearDown() override {
    core::Sys = {};
    fs::current_path(oldCwd_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Back to a fresh start for the next case of a table: an empty C:\ with
  // C:\FDK current, a zero state, nothing recorded.
  void Fresh() {
    for (const auto& e : fs::directory_iterator(root_)) fs::remove_all(e.path());
    Cd("FDK");
    core::ResetState();
    backend_.frames.clear();
    backend_.delays.clear();
    speaker_.tones.clear();
    runner_.programs.clear();
    runner_.tails.clear();
    runner_.answer = dos::kOk;
  }

  std::string Host(const std::string& rel) const { return (fs::path(root_) / rel).string(); }
  void MakeFile(const std::string& rel, const std::string& bytes = "x") {
    fs::create_directories(fs::path(Host(rel)).parent_path());
    std::ofstream(Host(rel), std::ios::binary) << bytes;
  }
  void MakeDir(const std::string& rel) { fs::create_directories(Host(rel)); }
  bool Exists(const std::string& rel) const { return fs::exists(Host(rel)); }
  std::string Read(const std::string& rel) const {
    std::ifstream f(Host(rel), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  void Cd(const std::string& rel) {
    MakeDir(rel);
    ASSERT_EQ(machine_.SetCurrentFromHost(Host(rel)), dos::kOk);
  }
  // A FlikDeck directory: the shell and the player in C:\FDK.
  void InstallShell() {
    MakeFile("FDK/FLIKDECK.EXE");
    MakeFile("FDK/GRASPRT.EXE");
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
  int FirstFrameWith(const std::string& text) const {
    for (size_t i = 0; i < backend_.frames.size(); ++i) {
      for (int y = 1; y <= kit::kRows; ++y) {
        if (backend_.frames[i].RowText(y).find(text) != std::string::npos) return int(i);
      }
    }
    return -1;
  }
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
  dos::Machine machine_;
  RecordingRunner runner_;
  std::string root_;

 private:
  fs::path oldCwd_;
};

// The lines of a DOS text file, joined with CR LF.
inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

}  // namespace core::testing
