// The list screens in the real program, in a real terminal: tagging and
// showing in Speed Mode, then deleting with confirmation.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tmux.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Polls until the condition holds; false on timeout.
template <typename F>
bool Eventually(F condition, std::chrono::milliseconds timeout = 10s) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

TEST(BrowseEndToEnd, TaggedFilesPlayInNameOrderThenOneIsDeleted) {
  if (!e2e::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(fs::exists(e2e::Program("flikdeck")));

  // A FlikDeck directory with a player that only records what it was given.
  std::string root = e2e::TempDir("fdk-browse");
  std::string deck = root + "/DECK";
  std::string log = root + "/played.log";
  fs::create_directory(deck);
  fs::create_symlink(e2e::Program("flikdeck"), deck + "/FLIKDECK.EXE");
  e2e::WriteFileBytes(deck + "/GRASPRT.EXE", "#!/bin/sh\necho \"$@\" >> '" + log + "'\n");
  ASSERT_EQ(chmod((deck + "/GRASPRT.EXE").c_str(), 0755), 0);
  for (const char* name : {"A.GL", "B.GL", "C.GL"}) e2e::WriteFileBytes(deck + "/" + name, "GL");
  // Both directories empty: the start-up check takes the current one for both.
  e2e::WriteFileBytes(deck + "/FLIKDECK.CNF",
                      "Do NOT mess with this file! You'll easily crash FlikDeck...\r\n"
                      "GL-directory....:\r\n\r\nPath to FLIKDECK: \r\n\r\n"
                      "Startup.........:\r\n \r\n");
  e2e::WriteFileBytes(deck + "/FDK.BAT", "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK START\r\n");

  e2e::Tmux term("exec ./FLIKDECK.EXE", deck);
  ASSERT_TRUE(term.WaitFor("Warning!")) << term.Capture();
  term.SendKeys({"Enter"});
  ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();

  // Tag B.GL, then A.GL; Enter plays them in name order.
  term.SendKeys({"Down", "Enter"});
  ASSERT_TRUE(term.WaitFor("Tag or Choose a File")) << term.Capture();
  ASSERT_TRUE(term.WaitFor("C.GL")) << term.Capture();
  term.SendKeys({"Down", "Space", "Up", "Up", "Space", "Enter"});
  ASSERT_TRUE(Eventually([&] { return Lines(e2e::ReadFileBytes(log)).size() >= 2; }))
      << term.Capture();
  ASSERT_TRUE(term.WaitFor("Tag or Choose a File")) << term.Capture();
  std::vector<std::string> played = Lines(e2e::ReadFileBytes(log));
  ASSERT_EQ(played.size(), 2u);
  EXPECT_TRUE(played[0].ends_with("\\DECK\\A.GL")) << played[0];
  EXPECT_TRUE(played[1].ends_with("\\DECK\\B.GL")) << played[1];

  // Back in the menu, the tag list's entry is highlighted: one down is DELETE.
  term.SendKeys({"Escape"});
  ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();
  term.SendKeys({"Down", "Enter"});
  ASSERT_TRUE(term.WaitFor("Choose a file to DELETE")) << term.Capture();
  ASSERT_TRUE(term.WaitFor("C.GL")) << term.Capture();
  term.SendKeys({"Down", "Down", "Enter"});
  ASSERT_TRUE(term.WaitFor("Really DELETE C.GL ?")) << term.Capture();
  term.SendKeys({"d"});
  EXPECT_TRUE(Eventually([&] { return !fs::exists(deck + "/C.GL"); })) << term.Capture();
  ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();
  EXPECT_TRUE(fs::exists(deck + "/A.GL"));
  EXPECT_TRUE(fs::exists(deck + "/B.GL"));

  term.SendKeys({"Escape"});
  ASSERT_TRUE(term.WaitFor("Seen Enough?")) << term.Capture();
  term.SendKeys({"y"});
  EXPECT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(Lines(e2e::ReadFileBytes(log)).size(), 2u);

  fs::remove_all(root);
}

}  // namespace
