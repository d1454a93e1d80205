/*
 * Queues keys before RunDirectoryBrowser runs, then reads what the runner was handed, the State
 * fields, the frames the backend kept and the files in the shell's folder. A file chosen outside
 * AnimDir must move AnimDir and rewrite FLIKDECK.CNF; a file inside it must leave both alone. In
 * Speed Mode the dialog comes back after a show, so those scripts end with Esc, while Memory
 * Economy Mode ends after one file.
 */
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

TEST(NewDirTest, KeepsTheDirectoryOfTheChosenFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"D:\\ANIM\\DEMO.GL", "D:\\ANIM"},
      {"C:\\A\\B\\C.GL", "C:\\A\\B"},
      {"D:\\DEMO.GL", "D:\\"},            // a drive root keeps its backslash
      {"d:\\anim\\demo.gl", "D:\\anim"},  // the letter is upper-cased, nothing else
      {"DEMO.GL", ""},                    // a bare name: the current directory, empty
      {"ANIM\\DEMO.GL", "ANIM"},
      {"\\ANIM\\DEMO.GL", "\\ANIM"},
      {"D:DEMO.GL", ""},  // no ":\": the drive is dropped
  };
  for (const auto& [file, dir] : cases) EXPECT_EQ(NewDir(file), dir) << file;
}

constexpr const char* kCnfHeader =
    "Do NOT mess with this file! You'll easily crash FlikDeck...\r\n";

// DEMO.GL exists both in AnimDir and in the current directory SHELL, so a bare typed name and the
// first entry of the Files list mean different files.
class DirectoryBrowserTest : public DriveRootTest {
 protected:
  void SetUp() override {
    DriveRootTest::SetUp();
    for (const char* f :
         {"ANIM/DEMO.GL", "ANIM/INTRO.GL", "ANIM/ZOOM.EXE", "SHELL/GRASPRT.EXE", "SHELL/DEMO.GL"})
      MakeFile(f, "GL");
    Cd("SHELL");
    State.AnimDir = "C:\\ANIM";
    State.ShellDir = "C:\\SHELL";
  }
  // Types a name into the Name box, which has the focus when the dialog opens.
  std::vector<kit::Event> TypeName(const std::string& name) {
    std::vector<kit::Event> keys;
    // The cast keeps a character above 127 from turning negative where char is signed.
    for (char c : name) keys.push_back(Key(static_cast<unsigned char>(c)));
    keys.push_back(Key(key::kEnter));
    return keys;
  }
  // The whole settings file, compared byte for byte. An empty animDir leaves an empty line under
  // the first label, and Startup is a single blank.
  std::string Settings(const std::string& animDir) const {
    return std::string(kCnfHeader) + "GL-directory....:\r\n" + animDir +
           "\r\nPath to FLIKDECK: \r\nC:\\SHELL\r\nStartup.........:\r\n \r\n";
  }
};

TEST_F(DirectoryBrowserTest, AFileOfAnimDirIsShownAndTheSettingsStayAsTheyWere) {
  Script({Key(key::kTab), Key(key::kEnter), Key(key::kEsc)});  // Files list, first file

  RunDirectoryBrowser();

  EXPECT_EQ(runner_.Tails(), std::vector<std::string>{"C:\\ANIM\\DEMO.GL"});
  EXPECT_EQ(State.AnimDir, "C:\\ANIM");
  // NewDir of C:\ANIM\DEMO.GL is C:\ANIM, which AnimDir already holds, so there is nothing to
  // save.
  EXPECT_FALSE(Exists("SHELL/FLIKDECK.CNF"));
  EXPECT_EQ(State.DialogResult, 3);
  EXPECT_TRUE(backend_.Exhausted());
  EXPECT_EQ(backend_.Overruns(), 0);
}

TEST_F(DirectoryBrowserTest, ListsUnderItsStatusAndOffersItsOwnHelp) {
  Script({Key(key::Alt('H')), Key(key::kEnter), Key(key::kEsc)});

  RunDirectoryBrowser();

  int dialog = FirstFrameWith(" Choose a file ");
  // A negative number means that no frame showed the title; stop before it is used to index
  // frames.
  ASSERT_GE(dialog, 0);
  EXPECT_EQ(backend_.frames[dialog].Text(9, 25, 61),
            "Keys: Enter = Show   Tab = Change Field  Esc = Return to Main");
  EXPECT_GT(FirstFrameWith(" May I help you, Sir? "), dialog);
  EXPECT_TRUE(backend_.Exhausted());
}

// A chosen file elsewhere moves AnimDir there, and the move is saved at once.
struct MoveCase {
  const char* name;
  const char* typed;
  const char* shown;
  const char* animDir;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class DirectoryBrowserMove : public DirectoryBrowserTest,
                             public ::testing::WithParamInterface<MoveCase> {};

TEST_P(DirectoryBrowserMove, SavesTheNewAnimDirBeforeShowing) {
  const MoveCase& c = GetParam();
  std::string d = MountExtra('D');
  std::ofstream(d + "/DEMO.GL") << "GL";
  Script(TypeName(c.typed));
  // Closes the dialog that opens again after the show.
  backend_.Push(Key(key::kEsc));

  RunDirectoryBrowser();

  EXPECT_EQ(runner_.Tails(), std::vector<std::string>{c.shown});
  EXPECT_EQ(State.AnimDir, c.animDir);
  EXPECT_EQ(Read("SHELL/FLIKDECK.CNF"), Settings(c.animDir));
  EXPECT_EQ(State.DialogResult, 3);
}

// BareName and OtherDirectory reach the same file, C:\SHELL\DEMO.GL, yet leave different
// directories: empty for the name alone, C:\SHELL for the full path.
INSTANTIATE_TEST_SUITE_P(Names, DirectoryBrowserMove,
                         ::testing::Values(MoveCase{"DriveRoot", "D:\\DEMO.GL", "D:\\DEMO.GL",
                                                    "D:\\"},
                                           MoveCase{"BareName", "DEMO.GL", "DEMO.GL", ""},
                                           MoveCase{"OtherDirectory", "C:\\SHELL\\DEMO.GL",
                                                    "C:\\SHELL\\DEMO.GL", "C:\\SHELL"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder 200 characters deep, saved as AnimDir after a show there, is
// where the browser opens the next time.
TEST_F(DirectoryBrowserTest, ALongAnimDirIsWhereTheBrowserOpens) {
  std::string host = "DEEP", dos = "C:\\DEEP";
  while (dos.size() < 200) {
    // The length so far numbers the folder: 7 characters give LEVEL107, then 16 give LEVEL116.
    // Each name has eight characters, and at nine per level with the backslash the loop stops at
    // 205.
    std::string level = "LEVEL" + std::to_string(100 + dos.size() % 900);
    host += "/" + level;
    dos += "\\" + level;
  }
  MakeFile(host + "/FAR.GL", "GL");
  State.AnimDir = dos;
  Script({Key(key::kTab), Key(key::kEnter), Key(key::kEsc)});  // Files list, first file

  RunDirectoryBrowser();

  EXPECT_EQ(State.ShowFile, dos + "\\FAR.GL");
  // The DOS player gets it through the run drive, whole.
  ASSERT_EQ(runner_.requests.size(), 1u);
  EXPECT_EQ(runner_.requests[0].tail, "D:\\FAR.GL");
  EXPECT_EQ(State.AnimDir, dos);
  EXPECT_FALSE(Exists("SHELL/FLIKDECK.CNF"));  // nothing moved
  EXPECT_TRUE(backend_.Exhausted());
}

TEST_F(DirectoryBrowserTest, EscLeavesEverythingUntouched) {
  // With a file already there, any rewrite, even one with unchanged settings, would replace these
  // bytes.
  MakeFile("SHELL/FLIKDECK.CNF", "old");
  Script({Key(key::kEsc)});

  RunDirectoryBrowser();

  EXPECT_EQ(Read("SHELL/FLIKDECK.CNF"), "old");
  EXPECT_EQ(State.AnimDir, "C:\\ANIM");
  EXPECT_TRUE(runner_.requests.empty());
  EXPECT_EQ(State.DialogResult, 3);
  EXPECT_FALSE(State.LeaveForBatch);
}

TEST_F(DirectoryBrowserTest, MemoryEconomyModeListsExeFirstAndLeavesAfterOneFile) {
  State.EconomyMode = true;
  Script({Key(key::kTab), Key(key::kEnter)});  // the first file: ZOOM.EXE before DEMO.GL

  RunDirectoryBrowser();

  // The .EXE runs from its own folder, then the lines return to the shell's folder and loop back
  // to start the shell again.
  EXPECT_EQ(Read("SHELL/FDK.BAT"),
            "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK INTER\r\nC:\\\r\nCD C:\\ANIM\r\n"
            "C:\\ANIM\\ZOOM.EXE\r\nCD C:\\SHELL\r\nC:\\\r\nGOTO AGAIN\r\n");
  EXPECT_TRUE(State.LeaveForBatch);
  // ShowAnimation sets 4 once the batch file is written, but the screen must end with 3, as it
  // does in Speed Mode.
  EXPECT_EQ(State.DialogResult, 3);
  EXPECT_TRUE(backend_.Exhausted());  // the dialog did not open again
  EXPECT_EQ(backend_.Overruns(), 0);
  EXPECT_FALSE(Exists("SHELL/FLIKDECK.CNF"));
}

}  // namespace
}  // namespace browse::testing
