// flikdeck-setup as a user meets it on the command line: its errors, its
// exit codes, what it leaves alone, and the command it prints at the end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tmux.h"

namespace {

namespace fs = std::filesystem;

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = e2e::TempDir("fdk-setup"); }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(root_);
  }

  struct Result {
    int status = -1;
    std::string out, err;
  };

  // Runs flikdeck-setup with `args` (a shell command line after the
  // program's name), from the root folder.
  Result Setup(const std::string& args, const std::string& env = "") {
    Result r;
    const std::string err = root_ + "/stderr";
    r.out = e2e::Run("cd '" + root_ + "' && " + env + " '" + e2e::Program("flikdeck-setup") + "' " +
                         args + " 2>'" + err + "' </dev/null",
                     &r.status);
    r.err = e2e::ReadFileBytes(err);
    return r;
  }

  std::string Player(const std::string& name, const std::string& text) {
    std::string path = root_ + "/" + name;
    e2e::WriteFileBytes(path, text);
    return path;
  }

  std::string root_;
};

TEST_F(SetupTest, CommandLineErrorsAreNamedAndNothingIsMade) {
  const std::string kTry = "\nTry 'flikdeck-setup --help' for more information.\n";
  struct Case {
    std::string args;
    int status;
    std::string err;  // the whole of standard error
  } cases[] = {
      {"--bogus deck", 2, "flikdeck-setup: --bogus: unknown option" + kTry},
      {"-x deck", 2, "flikdeck-setup: -x: unknown option" + kTry},
      {"--samples=yes deck", 2, "flikdeck-setup: --samples: takes no value" + kTry},
      {"--player", 2, "flikdeck-setup: --player: needs a value, GRASPRT.EXE" + kTry},
      {"--shell= deck", 2, "flikdeck-setup: --shell: needs a value, FLIKDECK" + kTry},
      {"deck other", 2, "flikdeck-setup: other: extra operand" + kTry},
      // Options go before DIR: one after it is refused, not taken for a folder.
      {"deck --samples", 2,
       "flikdeck-setup: --samples: extra operand; options come before DIR" + kTry},
      {"", 2, "flikdeck-setup: missing operand: DIR, the folder to set up" + kTry},
      {"--force deck", 2, "flikdeck-setup: --force: it replaces a player: give --player" + kTry},
      {"mistyped/deck", 1,
       "flikdeck-setup: cannot make mistyped/deck: the folder " + root_ +
           "/mistyped does not exist\n"},
      {"--player NONE.EXE deck", 1, "flikdeck-setup: no player at \"" + root_ + "/NONE.EXE\"\n"},
      {"--shell NONE deck", 1,
       "flikdeck-setup: no flikdeck program at \"" + root_ + "/NONE\"; name it with --shell\n"},
  };
  for (const Case& c : cases) {
    Result r = Setup(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_FALSE(fs::exists(root_ + "/deck")) << c.args;
    EXPECT_FALSE(fs::exists(root_ + "/mistyped")) << c.args;
  }
  Result help = Setup("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: flikdeck-setup [OPTION]... DIR\n", 0), 0u) << help.out;

  e2e::WriteFileBytes(root_ + "/afile", "");
  Result file = Setup("afile");
  EXPECT_EQ(file.status, 1);
  EXPECT_EQ(file.err, "flikdeck-setup: afile exists and is not a folder\n");
}

TEST_F(SetupTest, PlayerOfTheUsersOwnIsReplacedOnlyWithForce) {
  const std::string deck = root_ + "/deck";
  const std::string mine = Player("MINE.EXE", "my player");
  const std::string other = Player("OTHER.EXE", "another player");
  ASSERT_EQ(Setup("--player MINE.EXE deck").status, 0);
  ASSERT_EQ(e2e::ReadFileBytes(deck + "/GRASPRT.EXE"), "my player");
  fs::remove(deck + "/FDK.BAT");

  struct Case {
    std::string args;
    int status;
    std::string player;  // GRASPRT.EXE afterwards
    std::string err;     // a part of standard error
  } cases[] = {
      // Refused before anything is changed: FDK.BAT stays missing.
      {"--player OTHER.EXE deck", 1, "my player",
       "deck/GRASPRT.EXE is a player of your own; it is kept.\nTo replace it with " + other +
           ", run again with --force.\n"},
      {"deck", 0, "my player", ""},
      {"--player deck/GRASPRT.EXE deck", 0, "my player", ""},  // the same file: kept as it is
      {"--force --player=OTHER.EXE deck", 0, "another player", ""},
  };
  for (const Case& c : cases) {
    Result r = Setup(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_EQ(e2e::ReadFileBytes(deck + "/GRASPRT.EXE"), c.player) << c.args;
    if (c.err.empty())
      EXPECT_EQ(r.err, "") << c.args;
    else
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(fs::exists(deck + "/FDK.BAT"), c.status == 0) << c.args;
  }
  EXPECT_FALSE(fs::is_symlink(deck + "/GRASPRT.EXE"));
  EXPECT_EQ(e2e::ReadFileBytes(mine), "my player") << "the source is never touched";
  for (const auto& e : fs::directory_iterator(deck))
    EXPECT_EQ(e.path().filename().string().find(".GRASPRT"), std::string::npos)
        << "a temporary copy was left: " << e.path();
}

// What --samples says it wrote is what it wrote, and FLIKDECK.CNF names
// the samples only where they are a folder.
TEST_F(SetupTest, SamplesAreCountedAsWrittenAndTheSettingsNameOnlyAFolder) {
  const std::string deck = root_ + "/deck";
  struct Case {
    const char* before;  // done to the deck first
    int status;
    const char* said;  // a part of standard output
    const char* err;   // a part of standard error
    bool settings;     // FLIKDECK.CNF exists afterwards
  } cases[] = {
      {"", 0, "ANIMS\\        3 sample animations written", "", true},
      {"rm deck/ANIMS/SPIN.GL", 0, "ANIMS\\        1 sample animation written", "", true},
      {"rm -r deck/ANIMS deck/FLIKDECK.CNF && touch deck/ANIMS", 1, "FLIKDECK.CNF  not written",
       "cannot make the folder", false},
  };
  for (const Case& c : cases) {
    if (*c.before) {
      ASSERT_EQ(std::system(("cd '" + root_ + "' && " + c.before).c_str()), 0);
    }
    Result r = Setup("--samples deck");
    EXPECT_EQ(r.status, c.status) << c.before << ": " << r.err;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << c.before << ": " << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.before << ": " << r.err;
    EXPECT_EQ(fs::exists(deck + "/FLIKDECK.CNF"), c.settings) << c.before;
  }
}

// The last line is a command to paste: it must work as printed, from
// another folder, with or without fdk on the PATH.
TEST_F(SetupTest, PrintedCommandWorksWhenPasted) {
  const std::string bin = fs::path(e2e::Program("fdk")).parent_path().string();
  struct Case {
    std::string path;  // PATH for flikdeck-setup and for the pasted command
    bool bareFdk;      // the command names fdk without its folder
  } cases[] = {
      {"/usr/bin:/bin", false},
      {bin + ":/usr/bin:/bin", true},
  };
  for (const Case& c : cases) {
    const std::string dir = "it's a deck";
    fs::remove_all(root_ + "/" + dir);
    Result r = Setup("\"" + dir + "\"", "PATH='" + c.path + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = e2e::Lines(r.out);
    ASSERT_FALSE(lines.empty());
    const std::string last = lines.back();
    ASSERT_EQ(last.rfind("cd ", 0), 0u) << last;
    const std::string command = last;
    EXPECT_EQ(command.substr(command.size() - 6) == "&& fdk", c.bareFdk) << command;

    // Pasted into sh elsewhere: fdk runs FDK.BAT there, whose shell finds no
    // terminal and says so.
    const std::string script = root_ + "/pasted.sh";
    e2e::WriteFileBytes(script, command + "\n");
    int status = -1;
    std::string out =
        e2e::Run("cd / && PATH='" + c.path + "' sh '" + script + "' </dev/null 2>&1", &status);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    EXPECT_NE(out.find("flikdeck: "), std::string::npos) << command << "\n" << out;
  }
}

}  // namespace
