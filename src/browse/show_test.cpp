/*
 * Calls ShowAnimation directly, with the file and the run mode set in State, and checks the
 * screen, the State fields, the batch file and the program handed to the recording runner. Speed
 * Mode announces the file and starts the player at once; Memory Economy Mode writes FDK.BAT and
 * starts nothing; the shell's own name is refused in both before anything is touched. A failed
 * start opens the DOS error box, which waits for a key, so tests that expect one push Enter before
 * the call.
 */
#include "browse/show.h"

#include <gtest/gtest.h>

#include "core/shell_fixture.h"
#include "kit/event.h"

namespace browse::testing {
namespace {

using core::State;
using core::testing::DriveRootTest;
namespace fs = std::filesystem;

// Repeats the text in show.cpp, where the constant is private to that file: change both together.
// Its 55 characters are the length read from row 25 below.
constexpr const char* kSpeedText = "Speed Mode - Use only when free memory is not important";

class ShowAnimationTest : public DriveRootTest {
 protected:
  void SetUp() override {
    DriveRootTest::SetUp();
    Cd("SHELL");
    // State.PlayerProgram names no folder, so the current directory decides which player is found;
    // tests below switch folders or remove this file to get another player or none.
    MakeFile("SHELL/GRASPRT.EXE", "MZ");
  }
};

// Which names Speed Mode hands to the player and which it only announces.
struct SpeedCase {
  const char* showFile;
  // False when .EXE stands anywhere in the path: the notice appears but nothing starts.
  bool runs;
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.showFile; }

class SpeedModeShow : public ShowAnimationTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedModeShow, AnnouncesThenRunsOnlyWhatThePlayerCanShow) {
  const SpeedCase& c = GetParam();
  State.ShowFile = c.showFile;
  // The two start values have different fates: LeaveForBatch has to be cleared, DialogResult has
  // to keep its 7.
  State.LeaveForBatch = true;
  State.DialogResult = 7;
  // Without this fill, the blank row checked below could not show that ClrScr ran.
  ctx_.screen.Fill(0x0F, 0xB0);

  ShowAnimation();

  // The notice stands on the screen the player takes over, or on the screen left behind.
  const kit::Screen& shown = c.runs ? runner_.screens.at(0) : ctx_.screen;
  std::string notice = std::string("About to show ") + c.showFile + "......";
  // Announce starts with an empty line, which puts the notice on row 2; the two line ends after it
  // leave the cursor on row 4.
  EXPECT_EQ(shown.Text(1, 2, int(notice.size())), notice) << kit::Dump(shown);
  EXPECT_EQ(shown.At(1, 2).attr & 0x0F, 14);
  EXPECT_EQ(shown.RowText(3), std::string(80, ' '));  // cleared, not the background
  EXPECT_EQ(shown.Text(12, 25, 55), kSpeedText);
  EXPECT_EQ(ctx_.console.Y(), 4);
  EXPECT_EQ(ctx_.console.Attr() & 0x0F, 15);

  if (c.runs) {
    ASSERT_EQ(runner_.requests.size(), 1u);
    EXPECT_EQ(runner_.requests[0].tail, c.showFile);
    EXPECT_TRUE(runner_.requests[0].dosProgram.ends_with("\\GRASPRT.EXE"))
        << runner_.requests[0].dosProgram;
    EXPECT_EQ(State.PlayerProgram, "GRASPRT.EXE ");
  } else {
    EXPECT_TRUE(runner_.requests.empty());
  }
  EXPECT_FALSE(State.LeaveForBatch);
  EXPECT_EQ(State.DialogResult, 7);
  EXPECT_FALSE(Exists("SHELL/FDK.BAT"));
}

// The lower-case flikdeck.exe matches neither FLIKDECK.EXE nor .EXE, so it goes to the player like
// a .GL file.
INSTANTIATE_TEST_SUITE_P(Names, SpeedModeShow,
                         ::testing::Values(SpeedCase{"C:\\ANIM\\INTRO.GL", true},
                                           SpeedCase{"C:\\ANIM\\INTRO.EXE", false},
                                           // a directory named like an .EXE counts as one
                                           SpeedCase{"C:\\ANIM\\X.EXE\\DEMO.GL", false},
                                           // the tests are case-sensitive
                                           SpeedCase{"c:\\tools\\flikdeck.exe", true},
                                           SpeedCase{"DEMO.GL", true}));

TEST_F(ShowAnimationTest, TheShellItselfIsRefusedInBothModesWithoutATrace) {
  for (bool economy : {false, true}) {
    SCOPED_TRACE(economy ? "Memory Economy Mode" : "Speed Mode");
    State.EconomyMode = economy;
    State.ShowFile = "C:\\TOOLS\\FLIKDECK.EXE";
    State.StatusText = "before";
    State.LeaveForBatch = false;
    State.DialogResult = 3;
    ctx_.screen.Fill(0x0F, 0xB0);
    // Taken after the fill: the refusal returns before ClrScr, so the whole screen must stay equal
    // to this copy.
    kit::Screen before = ctx_.screen;

    ShowAnimation();

    EXPECT_EQ(ctx_.screen, before);
    EXPECT_TRUE(runner_.requests.empty());
    EXPECT_FALSE(Exists("SHELL/FDK.BAT"));
    EXPECT_EQ(State.StatusText, "before");
    EXPECT_FALSE(State.LeaveForBatch);
    EXPECT_EQ(State.DialogResult, 3);
    EXPECT_TRUE(State.PlayerProgram.empty());
  }
}

TEST_F(ShowAnimationTest, MemoryEconomyModeWritesTheBatchFileAndLeaves) {
  State.EconomyMode = true;
  State.AnimDir = "C:\\ANIM";
  State.ShellDir = "C:\\SHELL";
  State.ShowFile = "C:\\ANIM\\DEMO.GL";

  ShowAnimation();

  // A .GL file takes one line with its full path, with no change of drive or folder around it.
  EXPECT_EQ(Read("SHELL/FDK.BAT"),
            "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK INTER\r\nGRASPRT C:\\ANIM\\DEMO.GL\r\nGOTO AGAIN\r\n");
  EXPECT_EQ(ctx_.screen.Text(1, 2, 35), "About to show C:\\ANIM\\DEMO.GL......");
  EXPECT_EQ(ctx_.screen.At(1, 2).attr & 0x0F, 14);
  EXPECT_EQ(ctx_.screen.Text(30, 25, 19), "Memory Economy Mode");
  EXPECT_TRUE(State.LeaveForBatch);
  // ShowAnimation gives 4 only when the batch file was written; a failed write would give 3 and
  // leave LeaveForBatch false.
  EXPECT_EQ(State.DialogResult, 4);
  EXPECT_TRUE(runner_.requests.empty());
}

TEST_F(ShowAnimationTest, ALongPathReachesThePlayerWholeOrNotAtAll) {
  // Thirteen folders deep: longer than DOS's 126-character tail.
  std::string host = "ANIM", dos = "C:\\ANIM";
  for (int i = 1; i <= 13; ++i) {
    std::string level = "LEVEL" + std::to_string(100 + i);
    host += "/" + level;
    dos += "\\" + level;
  }
  MakeFile(host + "/A.GL", "GL");
  const std::string path = dos + "\\A.GL";
  // Checks the setup: 7 characters, 13 levels of 9 and the 5 of \A.GL make 129, just over the
  // limit.
  ASSERT_GT(path.size(), 126u);
  MakeFile("SHELL/NATIVE/GRASPRT.EXE", "#!/bin/sh\n", 0755);

  // A native player gets the path as it stands.
  Cd("SHELL/NATIVE");
  State.ShowFile = path;
  ShowAnimation();
  ASSERT_EQ(runner_.requests.size(), 1u);
  EXPECT_EQ(runner_.requests[0].tail, path);
  EXPECT_EQ(runner_.requests[0].runDrive, 0);

  // A DOS player gets it on a drive of the run's own.
  runner_.requests.clear();
  Cd("SHELL");
  State.ShowFile = path;
  ShowAnimation();
  ASSERT_EQ(runner_.requests.size(), 1u);
  EXPECT_EQ(runner_.requests[0].tail, "D:\\A.GL");
  EXPECT_EQ(runner_.requests[0].runLinks,
            (std::vector<dos::RunLink>{{"A.GL", Host(host + "/A.GL")}}));
  // Has to stand before the next step, whose missing file does bring up the error box.
  EXPECT_FALSE(AnyFrameHas(" Dos Error! "));

  // A path that names nothing and is too long for DOS is not cut: nothing runs.
  runner_.requests.clear();
  State.ShowFile = dos + "\\MISSING.GL";
  backend_.Push(kit::Key(kit::key::kEnter));
  ShowAnimation();
  EXPECT_TRUE(runner_.requests.empty());
  EXPECT_TRUE(AnyFrameHas(" Dos Error! "));
}

TEST_F(ShowAnimationTest, WithNoLetterLeftForItsPathTheDosPlayerDoesNotStart) {
  MakeFile("ANIM/long name.gl", "GL");
  std::string spare = MakeTempFolder();
  for (char l = 'D'; l <= 'Y'; ++l) ASSERT_EQ(machine_.Mount(l, spare), dos::kOk);
  // At 19 characters the path is short enough for DOS; it is the long host name behind LONGNA~1.GL
  // that calls for a drive letter.
  State.ShowFile = "C:\\ANIM\\LONGNA~1.GL";
  backend_.Push(kit::Key(kit::key::kEnter));

  ShowAnimation();

  EXPECT_TRUE(runner_.requests.empty());
  int box = FirstFrameWith(" Dos Error! ");
  ASSERT_GE(box, 0);
  EXPECT_GE(FirstFrameWith(" No free drive letter to hand the path to DOS ", box), 0);
  EXPECT_TRUE(backend_.Exhausted());
}

// A failed EXEC is named in the DOS error box, after the announcement.
struct FailureCase {
  const char* name;
  // When false, the player file is removed and Exec fails by itself: PlayerMissing gets its error
  // although the runner would answer kOk.
  bool playerPresent;
  dos::Error runnerAnswer;
  const char* reason;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailedShow : public ShowAnimationTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedShow, IsReportedInTheDosErrorBox) {
  const FailureCase& c = GetParam();
  if (!c.playerPresent) fs::remove(Host("SHELL/GRASPRT.EXE"));
  runner_.answer = c.runnerAnswer;
  State.ShowFile = "C:\\ANIM\\DEMO.GL";
  State.LeaveForBatch = true;
  backend_.Push(kit::Key(kit::key::kEnter));

  ShowAnimation();

  int box = FirstFrameWith(" Dos Error! ");
  ASSERT_GE(box, 0);
  EXPECT_GE(FirstFrameWith(c.reason, box), 0) << kit::Dump(backend_.frames[box]);
  int notice = FirstFrameWith("About to show C:\\ANIM\\DEMO.GL......");
  // A notice that was never shown would give a negative number and still pass the order check on
  // the next line.
  EXPECT_GE(notice, 0);
  EXPECT_LT(notice, box);
  ASSERT_GE(speaker_.tones.size(), 2u);
  EXPECT_EQ(speaker_.tones[0], (std::pair{200, 100}));
  EXPECT_EQ(speaker_.tones[1], (std::pair{75, 200}));
  EXPECT_FALSE(State.LeaveForBatch);
  EXPECT_TRUE(backend_.Exhausted());
  EXPECT_EQ(backend_.Overruns(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FailedShow,
    ::testing::Values(FailureCase{"PlayerMissing", false, dos::kOk, " File not found "},
                      FailureCase{"NoMemory", true, dos::kNotEnoughMemory,
                                  " Not enough memory. Start again using FDK.BAT"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace browse::testing
