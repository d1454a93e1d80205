// What the end-to-end tests of the shell share: a temporary folder for a
// FlikDeck directory, a player that records what it was given, and the
// shell's own files.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tmux.h"

namespace e2e {

// FDK.BAT at rest: the shell starts from the top.
inline const std::string kResting = "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK START\r\n";

// FLIKDECK.CNF naming the two directories and the start screen.
inline std::string SettingsFile(const std::string& animDir, const std::string& shellDir,
                                const std::string& startup) {
  return "Do NOT mess with this file! You'll easily crash FlikDeck...\r\n"
         "GL-directory....:\r\n" +
         animDir + "\r\nPath to FLIKDECK: \r\n" + shellDir + "\r\nStartup.........:\r\n" + startup +
         "\r\n";
}

// Skipped without tmux; the folder is kept when the test failed.
class DeckTest : public ::testing::Test {
 protected:
  explicit DeckTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
    root_ = TempDir(prefix_);
    log_ = root_ + "/PLAYED.LOG";
    hold_ = root_ + "/HOLD";
  }
  void TearDown() override {
    if (!root_.empty() && !HasFailure()) std::filesystem::remove_all(root_);
  }

  // Folder `name` below the root, FLIKDECK.EXE in it a link to the built shell.
  std::string MakeDeck(const std::string& name) {
    std::string dir = root_ + "/" + name;
    std::filesystem::create_directory(dir);
    std::filesystem::create_symlink(Program("flikdeck"), dir + "/FLIKDECK.EXE");
    return dir;
  }

  // A player at `name` below the root that records its arguments (and
  // folder) and, while HOLD exists, waits: FDK.BAT and the processes can be
  // looked at meanwhile.
  std::string RecordingPlayer(const std::string& name) {
    std::string path = root_ + "/" + name;
    WriteFileBytes(path, "#!/bin/sh\necho \"" + name + " $(pwd) $*\" >> '" + log_ +
                             "'\nwhile [ -e '" + hold_ + "' ]; do sleep 0.02; done\n");
    EXPECT_EQ(chmod(path.c_str(), 0755), 0) << path;
    return path;
  }
  // What the recording players were given, one line per run.
  std::vector<std::string> Played() const { return Lines(ReadFileBytes(log_)); }

  std::string root_, log_, hold_;

 private:
  std::string prefix_;
};

}  // namespace e2e
