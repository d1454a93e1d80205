// The five programs' command lines as a user types them: help, version,
// wrong options and missing operands, each answered the same way, and a
// wrong command line writes nothing anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tmux.h"

namespace {

namespace fs = std::filesystem;

// The version CMake's project() gives, read from the source.
std::string ProjectVersion() {
  std::ifstream in(std::string(FDK_SOURCE_DIR) + "/CMakeLists.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::smatch m;
  return std::regex_search(text, m, std::regex(R"(project\(\w+ VERSION ([0-9.]+))")) ? m[1].str()
                                                                                      : "";
}

std::string FirstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

std::vector<std::string> FolderEntries(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename());
  return names;
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = e2e::TempDir("fdk-cli");
    cwd_ = root_ + "/here";
    state_ = root_ + "/state";
    fs::create_directory(cwd_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(root_);
  }

  struct Result {
    int status = -1;
    std::string out, err;
  };
  // The program with `args` (shell words), in an empty folder, with no
  // terminal and an alias store of the test's own.
  Result Run(const std::string& program, const std::string& args, const std::string& env = "") {
    Result r;
    const std::string err = root_ + "/stderr";
    r.out = e2e::Run("cd '" + cwd_ + "' && " + env + " XDG_STATE_HOME='" + state_ + "' '" +
                         e2e::Program(program) + "' " + args + " 2>'" + err + "' </dev/null",
                     &r.status);
    r.err = e2e::ReadFileBytes(err);
    return r;
  }

  std::string root_, cwd_, state_;
};

const std::vector<std::string> kPrograms = {"flikdeck", "fdk", "flikplay", "flikpic",
                                            "flikdeck-setup"};

// -h and --help: a usage line, then one option a line, --help and --version
// among them; --version: the program's name and the project's version.
TEST_F(CommandLine, HelpAndVersion) {
  const std::string version = ProjectVersion();
  ASSERT_FALSE(version.empty());
  for (const std::string& p : kPrograms) {
    for (const char* help : {"-h", "--help"}) {
      Result r = Run(p, help);
      EXPECT_EQ(r.status, 0) << p << " " << help;
      EXPECT_EQ(r.err, "") << p << " " << help;
      EXPECT_EQ(r.out.rfind("Usage: " + p, 0), 0u) << p << " " << help << ":\n" << r.out;
      std::vector<std::string> lines = e2e::Lines(r.out);
      auto listed = [&](const std::regex& line) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return std::regex_match(l, line); });
      };
      EXPECT_EQ(listed(std::regex(R"(  -h, --help +\S.*)")), 1) << p << ":\n" << r.out;
      EXPECT_EQ(listed(std::regex(R"(      --version +\S.*)")), 1) << p << ":\n" << r.out;
    }
    Result v = Run(p, "--version");
    EXPECT_EQ(v.status, 0) << p;
    EXPECT_EQ(v.out, p + " " + version + "\n");
    EXPECT_EQ(v.err, "") << p;
    EXPECT_EQ(FolderEntries(cwd_), std::vector<std::string>{}) << p;
  }
}

// Every wrong command line: status 2, "PROG: what: why" and the hint on
// standard error, nothing on standard output, nothing written.
TEST_F(CommandLine, ErrorsAreNamedByTheProgramAndWriteNothing) {
  struct Case {
    std::string program, args;
    int status;
    std::string env = "";
  } cases[] = {
      {"fdk", "--bogus", 2},
      {"fdk", "-x FDK.BAT", 2},
      // Given by fdk's resident part only.
      {"fdk", "--resume-batch", 2},
      {"flikplay", "--bogus X.GL", 2},
      {"flikplay", "", 2},  // a missing operand
      {"flikplay", "--dump", 2},
      {"flikplay", "--dump OUT", 2},
      {"flikpic", "--bogus", 2},
      {"flikpic", "EXTRA", 2},  // it takes no operand
      {"flikdeck-setup", "--bogus deck", 2},
      {"flikdeck-setup", "", 2},
      // Not usage errors, but failures of what was asked: status 1, still
      // said in the program's name. After "--" a word with a dash is an operand.
      {"fdk", "NOSUCH.BAT", 1},
      {"fdk", "-- --bogus", 1},
      {"flikplay", "-- --bogus", 1},
      // A drive left out of FDK_DRIVES is said in fdk's name too.
      {"fdk", "NOSUCH.BAT", 1, "FDK_DRIVES=bogus"},
  };
  for (const Case& c : cases) {
    const std::string what = c.env + " " + c.program + " " + c.args;
    Result r = Run(c.program, c.args, c.env);
    EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
    EXPECT_EQ(FirstWord(r.err), c.program + ":") << what << ": " << r.err;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(FolderEntries(cwd_), std::vector<std::string>{}) << what;
    if (c.status == 2) {
      EXPECT_NE(r.err.find("\nTry '" + c.program + " --help' for more information.\n"),
                std::string::npos)
          << what << ": " << r.err;
      EXPECT_FALSE(fs::exists(state_)) << what << ": the alias store was opened";
    }
  }
}

// fdk hands the words after the batch file on to it; dashes and all, they
// are no options of fdk's.
TEST_F(CommandLine, FdkTakesEveryWordAfterTheBatchFileForIt) {
  e2e::WriteFileBytes(cwd_ + "/RUN.BAT", "@ECHO OFF\r\nECHO [%1] [%2] [%3] [%4]\r\n");
  struct Case {
    std::string args, said;
  } cases[] = {
      {"RUN.BAT --bogus -x one", "[--bogus] [-x] [one] []\n"},
      {"RUN.BAT -- --help", "[--] [--help] [] []\n"},
      {"-- RUN.BAT --version", "[--version] [] [] []\n"},
      {"RUN.BAT", "[] [] [] []\n"},
  };
  for (const Case& c : cases) {
    Result r = Run("fdk", c.args);
    EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, c.said) << c.args;
    EXPECT_EQ(r.err, "") << c.args;
  }
}

// The shell keeps its own meaning of a first argument: only -h, --help and
// --version are options; --bogus, like any other word, is Speed Mode.
TEST_F(CommandLine, FlikdeckTakesAnyOtherFirstArgumentForSpeedMode) {
  if (!e2e::Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  e2e::Tmux term("exec '" + e2e::Program("flikdeck") + "' --bogus", cwd_, 80, 25,
                 {"XDG_STATE_HOME=" + state_});
  // The empty folder holds neither the shell nor the player.
  ASSERT_TRUE(term.WaitFor("FLIKDECK.EXE was not found in the directory:")) << term.Capture();
  term.SendKeys({"Enter"});
  ASSERT_TRUE(term.WaitFor("GRASPRT.EXE was not found in the directory")) << term.Capture();
  term.SendKeys({"Enter"});
  ASSERT_TRUE(term.WaitFor("You started FlikDeck using FlikDeck.EXE, thus entering Speed Mode."))
      << term.Capture();
}

}  // namespace
