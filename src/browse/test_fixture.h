// What the browse tests share: a temporary folder mounted as drive C:, the
// scripted backend and a recording speaker, and a runner that records every
// program the shell starts.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/shell_state.h"
#include "dos/dos.h"
#include "kit/context.h"
#include "kit/scripted_backend.h"
#include "kit/speaker.h"

namespace browse::testing {

namespace fs = std::filesystem;

// Keeps what EXEC handed over, and the screen as it stood when the child started.
class RecordingRunner : public dos::Runner {
 public:
  explicit RecordingRunner(const kit::Screen& screen) : screen_(screen) {}
  dos::Error Run(const dos::ExecRequest& request) override {
    requests.push_back(request);
    screens.push_back(screen_);
    return answer;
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

class BrowseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = fs::current_path();
    std::string tmpl = (fs::temp_directory_path() / "fdk-browse-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    ASSERT_EQ(machine_.Mount('C', root_), dos::kOk);
    core::ResetState();
    core::Sys = {&ctx_, &machine_};
    machine_.SetRunner(&runner_);
  }
  void TearDown() override {
    core::Sys = {};
    fs::current_path(oldCwd_);
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
    for (const auto& d : extra_) fs::remove_all(d, ec);
  }

  // A host path below C:'s folder, from a path written with '/'.
  std::string Host(const std::string& rel) const { return (fs::path(root_) / rel).string(); }
  void MakeFile(const std::string& rel, const std::string& bytes = "GL") {
    fs::create_directories(fs::path(Host(rel)).parent_path());
    std::ofstream(Host(rel), std::ios::binary) << bytes;
  }
  bool Exists(const std::string& rel) const { return fs::exists(Host(rel)); }
  std::string Read(const std::string& rel) const {
    std::ifstream f(Host(rel), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Makes the folder and the DOS machine's current directory.
  void Cd(const std::string& rel) {
    fs::create_directories(Host(rel));
    ASSERT_EQ(machine_.SetCurrentFromHost(Host(rel)), dos::kOk);
  }
  // Mounts a second temporary folder.
  std::string MountExtra(char letter) {
    std::string tmpl = (fs::temp_directory_path() / "fdk-browse-XXXXXX").string();
    EXPECT_NE(mkdtemp(tmpl.data()), nullptr);
    extra_.push_back(tmpl);
    EXPECT_EQ(machine_.Mount(letter, tmpl), dos::kOk);
    return tmpl;
  }

  // Whether any presented screen shows the text; the first such frame, or -1.
  int FirstFrameWith(const std::string& text, int from = 0) const {
    for (size_t i = from; i < backend_.frames.size(); ++i) {
      for (int y = 1; y <= kit::kRows; ++y) {
        if (backend_.frames[i].RowText(y).find(text) != std::string::npos) return int(i);
      }
    }
    return -1;
  }
  bool AnyFrameHas(const std::string& text) const { return FirstFrameWith(text) >= 0; }
  // How many times the four rising tones of the success sound were played.
  int SuccessBeeps() const {
    int n = 0;
    const auto& t = speaker_.tones;
    for (size_t i = 0; i + 3 < t.size(); ++i) {
      if (t[i] == std::pair{200, 70} && t[i + 1] == std::pair{300, 70} &&
          t[i + 2] == std::pair{400, 70} && t[i + 3] == std::pair{500, 70})
        ++n;
    }
    return n;
  }

  kit::ScriptedBackend backend_;
  kit::RecordingSpeaker speaker_;
  kit::Context ctx_{backend_, speaker_};
  dos::Machine machine_;
  RecordingRunner runner_{ctx_.screen};
  std::string root_;

 private:
  fs::path oldCwd_;
  std::vector<std::string> extra_;
};

}  // namespace browse::testing
