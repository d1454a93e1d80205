// What a killed rewrite or DOSBox run left behind goes; everything else stays.
#include "dos/leftovers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "dos/temp_drive.h"

namespace dos {
namespace {

namespace fs = std::filesystem;
using testing::TempDrive;

// The pid of a process that has ended.
pid_t DeadPid() {
  // The child leaves by _exit, so no exit handlers of the test program run in it. Reaping it with
  // waitpid matters: a zombie still answers kill(pid, 0), and Runs would count it as alive.
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

class Leftovers : public TempDrive {
 protected:
  // An entry `name` in the drive's folder, `ageSeconds` old.
  void Make(const std::string& name, int ageSeconds, bool folder = false) {
    if (folder) {
      MakeDir(name);
    } else {
      MakeFile(name, "old");
    }
    // The age is set last, because filling the file would bring its modification time back to now.
    fs::last_write_time(Host(name),
                        fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
  }
  // An empty prefix yields "<host>~<pid>~", so "box~412~" is cut to "box". The first '~' surely
  // ends the host, as HostName turns that character into '-'.
  std::string host_ = [] {
    std::string p = OwnedTempPrefix("");
    return p.substr(0, p.find('~'));
  }();
};

TEST_F(Leftovers, OnlyOursFromThisHostWhoseProcessIsGoneAndAMinuteOld) {
  const std::string dead = std::to_string(DeadPid());
  const std::string live = std::to_string(getpid());
  const std::string p = ".FDK.BAT~";
  // Only the first row meets every condition. Among the malformed names, OwnPid turns down "x"
  // after the pid as no digit, "a1B2c" for having five characters instead of six, and "~~" for its
  // empty pid.
  struct Case {
    std::string name;
    int age;
    bool removed;
  } cases[] = {
      {p + host_ + "~" + dead + "~a1B2c3", 120, true},
      {p + host_ + "~" + dead + "~a1B2c4", 30, false},   // may be a moment old yet
      {p + host_ + "~" + live + "~a1B2c5", 120, false},  // its writer runs
      {p + "elsewhere~" + dead + "~a1B2c6", 120, false},
      {".FLIKDECK.CNF~" + host_ + "~" + dead + "~a1B2c7", 120, false},  // another file's
      {p + host_ + "~" + dead + "x~a1B2c8", 120, false},
      {p + host_ + "~" + dead + "~a1B2c", 120, false},
      {p + host_ + "~~a1B2c9", 120, false},
      {".FDK.BAT.a1B2c0", 120, false},  // whose, nobody can tell
      {"FDK.BAT", 120, false},
  };
  for (const Case& c : cases) Make(c.name, c.age);
  MakeFile("target", "t");
  fs::create_symlink(Host("target"), Host(p + host_ + "~" + dead + "~LINK00"));
  Make(p + host_ + "~" + dead + "~FOLDER", 120, true);  // files only here

  EXPECT_EQ(RemoveLeftovers(root_, p), 1);

  for (const Case& c : cases) EXPECT_EQ(Exists(c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_symlink(Host(p + host_ + "~" + dead + "~LINK00")));
  EXPECT_TRUE(Exists(p + host_ + "~" + dead + "~FOLDER"));
  EXPECT_EQ(Read("target"), "t");
}

TEST_F(Leftovers, AFolderGoesWithWhatItHoldsOnlyWhenAllOfItIsOurs) {
  const std::string dead = std::to_string(DeadPid());
  const std::string p = "fdk-dosbox-";
  const std::string gone = p + host_ + "~" + dead + "~AAAAAA";
  const std::string kept = p + host_ + "~" + dead + "~BBBBBB";
  MakeFile("outside/keep", "keep");
  for (const std::string& f : {gone, kept}) {
    MakeFile(f + "/flikdeck.conf", "conf");
    MakeDir(f + "/drive/SUB");
    fs::create_symlink(Host("outside"), Host(f + "/drive/SUB/LINK"));
  }
  // OnlyOurs walks the whole tree before RemoveContents starts, so one FIFO a level down also
  // saves the files beside it.
  ASSERT_EQ(mkfifo(Host(kept + "/drive/FIFO").c_str(), 0600), 0);  // nothing a run makes
  for (const std::string& f : {gone, kept}) {
    // Creating entries renews a folder's modification time, so both folders are aged only once
    // they are filled; 300 seconds is past the default limit of 60.
    fs::last_write_time(Host(f), fs::file_time_type::clock::now() - std::chrono::minutes(5));
  }

  // The count is of folders removed, not of what they held.
  EXPECT_EQ(RemoveLeftovers(root_, p, true), 1);

  EXPECT_FALSE(Exists(gone));
  EXPECT_TRUE(Exists(kept + "/flikdeck.conf"));
  EXPECT_TRUE(fs::is_symlink(Host(kept + "/drive/SUB/LINK")));
  EXPECT_EQ(Read("outside/keep"), "keep") << "links are never followed";
}

// Through the machine: a rewrite sweeps its own file's leftovers and leaves
// no temporary file of its own.
TEST_F(Leftovers, ARewriteRemovesADeadRewritesFileAndKeepsALiveOnes) {
  // The names start with the prefix Write derives from its target: "." + "FDK.BAT" + "~".
  const std::string dead = ".FDK.BAT~" + host_ + "~" + std::to_string(DeadPid()) + "~q1w2e3";
  // The parent process is still there while the test runs, and is not the one doing the rewrite.
  const std::string live = ".FDK.BAT~" + host_ + "~" + std::to_string(getppid()) + "~r4t5y6";
  Make(dead, 3600);
  Make(live, 3600);
  ASSERT_EQ(machine_.SetCurrentFromHost(root_), kOk);

  ASSERT_EQ(machine_.WriteTextFile("FDK.BAT", {"@ECHO OFF"}), kOk);

  EXPECT_EQ(Read("FDK.BAT"), "@ECHO OFF\r\n");
  EXPECT_FALSE(Exists(dead));
  EXPECT_TRUE(Exists(live));
  std::vector<std::string> names;
  // The full listing would also show a temporary file the rewrite had not renamed away. Iteration
  // order is unspecified, hence the sort, which puts '.' before 'F'.
  for (const auto& e : fs::directory_iterator(root_)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{live, "FDK.BAT"}));
}

}  // namespace
}  // namespace dos
