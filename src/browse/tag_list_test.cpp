#include <gtest/gtest.h>

#include "browse/screens.h"
#include "core/shell_fixture.h"
#include "kit/event.h"

namespace browse::testing {
namespace {

using core::State;
using core::testing::DriveRootTest;
using kit::Key;
namespace key = kit::key;

class TagListTest : public DriveRootTest {
 protected:
  void SetUp() override {
    DriveRootTest::SetUp();
    for (const char* f : {"ANIM/B.GL", "ANIM/A.GL", "ANIM/C.EXE", "WORK/X.GL", "WORK/Y.GL",
                          "WORK/GRASPRT.EXE", "SHELL/A.GL", "SHELL/GRASPRT.EXE", "R.GL",
                          // folders that the masks match, holding names that the
                          // listed folder holds too
                          "NEST/X.GL", "NEST/GRASPRT.EXE", "NEST/ZZ.GL/X.GL", "SHELL/ZZ.GL/A.GL",
                          "SHELL/ZZ.GL/RUN.EXE", "MIXED/A.GL", "MIXED/Z.GL"})
      MakeFile(f, "GL");
    MakeDir("EMPTY");
    MakeDir("MIXED/M.GL");
  }
};

TEST_F(TagListTest, APathLongerThanItsFieldIsRefusedNeverCut) {
  // 27 folders: a directory of 245 characters, whose masks still fit.
  std::string host = "DEEPROOT", dir = "C:\\DEEPROOT";
  for (int i = 1; i <= 26; ++i) {
    host += "/LEVEL" + std::to_string(100 + i);
    dir += "\\LEVEL" + std::to_string(100 + i);
  }
  ASSERT_EQ(dir.size(), 245u);
  MakeFile(host + "/ABCDEFGH.GL", "GL");  // 257 characters with its folder
  MakeFile(host + "/SHORT.GL", "GL");     // 254
  Cd("WORK");
  State.AnimDir = dir;
  Script({Key(kit::key::kSpace), Key(kit::key::kDown), Key(kit::key::kSpace), Key(kit::key::kEnter),
          Key(kit::key::kEnter), Key(kit::key::kEsc)});

  RunTagList();

  // The DOS player gets the one that fits on a drive of the run's own.
  EXPECT_EQ(runner_.Tails(), std::vector<std::string>{"D:\\SHORT.GL"});
  int box = FirstFrameWith(" Dos Error! ");
  ASSERT_GE(box, 0);
  EXPECT_GE(FirstFrameWith(" Path to file not found ", box), 0);
  EXPECT_TRUE(backend_.Exhausted());
}

struct SpeedCase {
  const char* name;
  const char* animDir;
  std::vector<kit::Event> keys;  // each script ends the screen with Esc
  std::vector<std::string> shown;
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class SpeedModeTagList : public TagListTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedModeTagList, ShowsTheTaggedFilesInListOrderOrElseTheHighlightedOne) {
  const SpeedCase& c = GetParam();
  Cd("WORK");
  State.AnimDir = c.animDir;
  Script(c.keys);

  RunTagList();

  EXPECT_EQ(runner_.Tails(), c.shown);
  EXPECT_EQ(State.DialogResult, 3);
  EXPECT_FALSE(State.LeaveForBatch);
  EXPECT_TRUE(backend_.Exhausted());
  EXPECT_EQ(backend_.Overruns(), 0);
  EXPECT_FALSE(Exists("WORK/FDK.BAT"));
}

const auto kEnter = Key(key::kEnter);
const auto kEsc = Key(key::kEsc);
const auto kSpace = Key(key::kSpace);
const auto kUp = Key(key::kUp);
const auto kDown = Key(key::kDown);

INSTANTIATE_TEST_SUITE_P(
    Keys, SpeedModeTagList,
    ::testing::Values(
        // C:\ANIM lists A.GL and B.GL; C.EXE is not offered in Speed Mode.
        SpeedCase{"TagOrderIsNotShowOrder",
                  "C:\\ANIM",
                  {kDown, kSpace, kUp, kSpace, kEnter, kEsc},
                  {"C:\\ANIM\\A.GL", "C:\\ANIM\\B.GL"}},
        SpeedCase{"HighlightedWhenNothingIsTagged",
                  "C:\\ANIM",
                  {kDown, kEnter, kEsc},
                  {"C:\\ANIM\\B.GL"}},
        SpeedCase{
            "UntaggedHighlightIsNotShown", "C:\\ANIM", {kSpace, kEnter, kEsc}, {"C:\\ANIM\\A.GL"}},
        SpeedCase{"AltTThenEnter",
                  "C:\\ANIM",
                  {Key(key::Alt('T')), kEnter, kEsc},
                  {"C:\\ANIM\\A.GL", "C:\\ANIM\\B.GL"}},
        SpeedCase{"AltUUntagsAll",
                  "C:\\ANIM",
                  {Key(key::Alt('T')), Key(key::Alt('U')), kDown, kEnter, kEsc},
                  {"C:\\ANIM\\B.GL"}},
        SpeedCase{"SpaceOnATaggedEntryUntagsIt",
                  "C:\\ANIM",
                  {kSpace, kUp, kSpace, kEnter, kEsc},
                  {"C:\\ANIM\\B.GL"}},
        SpeedCase{"F10Accepts", "C:\\ANIM", {kSpace, Key(key::kF10), kEsc}, {"C:\\ANIM\\A.GL"}},
        // The list opens again after showing, with its tags gone.
        SpeedCase{"TagsDoNotSurviveAPass",
                  "C:\\ANIM",
                  {kSpace, kSpace, kEnter, kEnter, kEsc},
                  {"C:\\ANIM\\A.GL", "C:\\ANIM\\B.GL", "C:\\ANIM\\A.GL"}},
        SpeedCase{"EscAfterTaggingShowsNothing", "C:\\ANIM", {kSpace, kEsc}, {}},
        SpeedCase{"AnEmptyListShowsNothing", "C:\\EMPTY", {kEnter, kEnter, kEsc}, {}},
        // Without AnimDir a tagged file goes by its bare name, the highlighted
        // one by the listed directory and its name.
        SpeedCase{
            "NoAnimDir", "", {kDown, kSpace, kEnter, kEnter, kEsc}, {"Y.GL", "C:\\WORK\\X.GL"}},
        // A root already ends in its backslash.
        SpeedCase{"DriveRootAsAnimDir", "C:\\", {kEnter, kEsc}, {"C:\\R.GL"}}),
    [](const auto& info) { return std::string(info.param.name); });

// After Enter on a folder, a tagged name goes with the folder it was listed
// in, not with the current directory's own X.GL.
TEST_F(TagListTest, SpeedModeShowsWhatWasTaggedInAFolder) {
  Cd("NEST");
  Script({Key(key::kEnd), kEnter, kSpace, kEnter, kEsc});

  RunTagList();

  EXPECT_EQ(runner_.Tails(), std::vector<std::string>{"C:\\NEST\\ZZ.GL\\X.GL"});
  EXPECT_TRUE(backend_.Exhausted());
  EXPECT_EQ(machine_.CurrentDir(), "C:\\NEST");
}

TEST_F(TagListTest, ListsUnderItsTitleAndStatusAndLeavesTheNormalCursor) {
  Cd("WORK");
  State.AnimDir = "C:\\ANIM";
  ctx_.screen.SetCursorShape(kit::CursorShape::kHidden);
  backend_.Push(kEsc);

  RunTagList();

  int listed = FirstFrameWith(" Tag or Choose a File ");
  ASSERT_GE(listed, 0);
  const kit::Screen& s = backend_.frames[listed];
  EXPECT_EQ(s.Text(12, 25, 55), "Keys: Space = Tag   Enter = Show   Esc = Return to Main")
      << kit::Dump(s);
  EXPECT_EQ(s.At(1, 3), (kit::Cell{0xB0, 0x0F}));
  EXPECT_NE(s.RowText(5).find("Tag or Choose a File"), std::string::npos);
  EXPECT_EQ(ctx_.screen.Shape(), kit::CursorShape::kUnderline);
  EXPECT_EQ(State.DialogResult, 3);
}

// Memory Economy Mode: the batch file gets the lines, and the screen ends.
struct EconomyCase {
  const char* name;
  const char* animDir;
  std::vector<kit::Event> keys;
  std::string animationLines;  // between the header and "GOTO AGAIN"
};

void PrintTo(const EconomyCase& c, std::ostream* os) { *os << c.name; }

class EconomyTagList : public TagListTest, public ::testing::WithParamInterface<EconomyCase> {};

TEST_P(EconomyTagList, WritesTheBatchFileAndLeavesWithoutShowing) {
  const EconomyCase& c = GetParam();
  Cd("SHELL");
  State.EconomyMode = true;
  State.AnimDir = c.animDir;
  State.ShellDir = "C:\\SHELL";
  Script(c.keys);

  RunTagList();

  EXPECT_EQ(Read("SHELL/FDK.BAT"),
            "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK INTER\r\n" + c.animationLines + "GOTO AGAIN\r\n");
  EXPECT_TRUE(State.LeaveForBatch);
  EXPECT_EQ(State.DialogResult, 3);
  EXPECT_TRUE(runner_.requests.empty());
  EXPECT_FALSE(AnyFrameHas("About to show"));
  EXPECT_TRUE(backend_.Exhausted());  // no second pass
  EXPECT_EQ(backend_.Overruns(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EconomyTagList,
    ::testing::Values(
        // C:\ANIM lists A.GL, B.GL, C.EXE; C.EXE is tagged first.
        EconomyCase{"TaggedInListOrder",
                    "C:\\ANIM",
                    {kDown, kDown, kSpace, kUp, kUp, kSpace, kEnter},
                    "GRASPRT C:\\ANIM\\A.GL\r\nC:\\\r\nCD C:\\ANIM\r\nC.EXE\r\nC:\\\r\n"
                    "CD C:\\SHELL\r\n"},
        EconomyCase{"Highlighted", "C:\\ANIM", {kDown, kEnter}, "GRASPRT C:\\ANIM\\B.GL\r\n"},
        EconomyCase{"HighlightedWithoutAnimDir", "", {kEnter}, "GRASPRT C:\\SHELL\\A.GL\r\n"},
        // The folder M.GL stands in name order, not ahead of the files.
        EconomyCase{"AFolderStandsInNameOrder",
                    "C:\\MIXED",
                    {Key(key::Alt('T')), kEnter},
                    "GRASPRT C:\\MIXED\\A.GL\r\nGRASPRT C:\\MIXED\\M.GL\r\n"
                    "GRASPRT C:\\MIXED\\Z.GL\r\n"},
        EconomyCase{"TaggedInAFolderWithoutAnimDir",
                    "",
                    {Key(key::kEnd), kEnter, Key(key::Alt('T')), kEnter},
                    "GRASPRT C:\\SHELL\\ZZ.GL\\A.GL\r\nC:\\SHELL\\ZZ.GL\\RUN.EXE\r\n"},
        EconomyCase{"DriveRootAsAnimDir", "C:\\", {kEnter}, "GRASPRT C:\\R.GL\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TagListTest, EconomyModeWritesNothingForAnEmptyListOrEsc) {
  Cd("SHELL");
  State.EconomyMode = true;
  State.AnimDir = "C:\\EMPTY";
  Script({kEnter, kEsc});

  RunTagList();

  EXPECT_FALSE(Exists("SHELL/FDK.BAT"));
  EXPECT_FALSE(State.LeaveForBatch);
  EXPECT_EQ(State.DialogResult, 3);
}

// Enter on "No Files" ends the pass, and the next pass reads the folder anew.
TEST_F(TagListTest, EnterOnAnEmptyListReadsTheFolderAgain) {
  Cd("WORK");
  State.AnimDir = "C:\\EMPTY";
  backend_.onPresent = [this](const kit::Screen& s) {
    if (s.RowText(6).find("No Files") != std::string::npos) MakeFile("EMPTY/NEW.GL", "GL");
  };
  Script({kEnter, kEnter, kEsc});

  RunTagList();

  int listed = FirstFrameWith("NEW.GL");
  ASSERT_GE(listed, 0);
  EXPECT_NE(backend_.frames[listed].RowText(5).find("Tag or Choose a File"), std::string::npos);
  EXPECT_EQ(runner_.Tails(), std::vector<std::string>{"C:\\EMPTY\\NEW.GL"});
  EXPECT_TRUE(backend_.Exhausted());
  EXPECT_EQ(backend_.Overruns(), 0);
}

}  // namespace
}  // namespace browse::testing
