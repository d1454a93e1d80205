/*
 * Drives the dialog with scripted events over a temporary C: and D: and checks results, screen
 * contents and help calls. Each test fills the backend's queue before calling Run, which takes the
 * events one at a time; the frames recorded on the way are searched afterwards. DialogTest builds
 * the folders and makes C:\WORK current, so the tests can tell the start directory from the one
 * that must be current again at the end. The Choosing and Help suites run one test body over a
 * table of named cases.
 */
#include "kit/file_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/temp_drive.h"
#include "kit/event.h"
#include "kit/scripted_backend.h"
#include "kit/speaker.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

// Joins scripts, as in T("X.GL") + K({kEnter}). A braced list can't be an operand, so mouse events
// in the tables are spelled std::vector<Event>{...} when something is added to them.
std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// One key event per character.
std::vector<Event> T(const std::string& text) {
  std::vector<Event> out;
  // Without the cast, characters above 0x7F would become negative key codes where char is signed.
  for (char c : text) out.push_back(Key(static_cast<unsigned char>(c)));
  return out;
}
std::vector<Event> K(std::initializer_list<int> codes) {
  std::vector<Event> out;
  for (int c : codes) out.push_back(Key(c));
  return out;
}

// A folder whose DOS path is 90 characters long; its first 80 end inside a name.
const std::string kLongDir = [] {
  // "C:\LONGER" has 9 characters and each of the nine folders adds 9, giving 90. A cut at 80 falls
  // after 72 + 8, one short of the end of DIR00008, so it names a folder that does not exist.
  std::string d = "C:\\LONGER";
  for (int i = 1; i <= 9; ++i) d += "\\DIR0000" + std::to_string(i);
  return d;
}();
// Uses kLongDir, so it must stay below it: objects in one source file are initialised in order.
// Both live for the whole program, which lets the case table keep their c_str() pointers.
const std::string kLongFile = kLongDir + "\\L.GL";

// C:\ANIM holds A.GL, B.EXE and SUB\S.GL; C:\WORK (current) holds W.GL; the
// root holds R.GL; D:\ holds D.GL.
class DialogTest : public dos::testing::TempDrive {
 protected:
  void SetUp() override {
    TempDrive::SetUp();
    // A failed ASSERT in the base class only returns from its own SetUp, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    d_ = MountExtra('D');
    for (const char* f : {"ANIM/A.GL", "ANIM/B.EXE", "ANIM/SUB/S.GL", "WORK/W.GL", "R.GL"})
      MakeFile(f, "GL");
    // Drops "C:\" and turns the backslashes round, giving a relative path for the host's file
    // system.
    std::string rel = kLongDir.substr(3);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    MakeFile(rel + "/L.GL", "GL");
    MakeDir("EMPTY");
    // D: lies in a host folder of its own, so the file is written through the path MountExtra
    // returned.
    std::ofstream(fs::path(d_) / "D.GL") << "GL";
    ASSERT_EQ(machine_.ChDirAndDrive("C:\\WORK"), dos::kOk);
  }
  void Script(const std::vector<Event>& events) {
    for (const Event& e : events) backend_.Push(e);
  }
  // Gives the index of the earliest recorded frame whose row y holds the text, or -1. Callers must
  // rule out -1 before using it as an index.
  int FirstFrameWith(const std::string& text, int y) const {
    for (size_t i = 0; i < backend_.frames.size(); ++i)
      if (backend_.frames[i].RowText(y).find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  }
  // D: is checked as well, since each drive keeps its own current directory and a case may have
  // visited it.
  void ExpectDirectoriesRestored() {
    EXPECT_EQ(machine_.CurrentDrive(), 'C');
    EXPECT_EQ(machine_.CurrentDir(), "C:\\WORK");
    EXPECT_EQ(machine_.CurrentDir('D'), "D:\\");
  }

  ScriptedBackend backend_;
  RecordingSpeaker speaker_;
  // Must stay below backend_ and speaker_, which it is built from; members are constructed in the
  // order of declaration.
  Context ctx_{backend_, speaker_};
  std::string d_;
};

// The detail line of the highlighted file stays inside the frame, whatever its size.
TEST_F(DialogTest, DetailLineKeepsOffTheFrame) {
  // A size of seven digits makes the detail line long enough to matter at the right edge.
  std::ofstream(fs::path(root_) / "ANIM" / "A.GL") << std::string(1234567, 'x');
  FileDialog dialog(ctx_, machine_);
  dialog.SetStartDir("C:\\ANIM");
  dialog.SetMasks("*.GL");
  Script(K({key::kEsc}));
  dialog.Run();
  int shown = FirstFrameWith(" A.GL", FileDialog::kDetailY);
  ASSERT_GE(shown, 0);
  const Screen& frame = backend_.frames[static_cast<size_t>(shown)];
  EXPECT_NE(frame.RowText(FileDialog::kDetailY).find("1234567"), std::string::npos);
  // Column 63 must still hold the frame's own glyph, and the cell before it a blank.
  EXPECT_EQ(frame.At(FileDialog::kX2, FileDialog::kDetailY).ch, FrameStyle(1).r);
  EXPECT_EQ(frame.At(FileDialog::kX2 - 1, FileDialog::kDetailY).ch, ' ');
}

// One scripted run. chosen is compared only when result is 3, so the cancelled cases leave it
// empty; the last two members have defaults, and a case gives them only when it needs another
// order or other masks.
struct DialogCase {
  const char* name;
  const char* startDir;
  std::vector<Event> events;
  uint8_t result;
  const char* chosen;
  bool extensionFirst = false;
  const char* masks = "*.GL *.EXE";
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class Choosing : public DialogTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(Choosing, EndsWithTheResultAndTheChosenFile) {
  const DialogCase& c = GetParam();
  FileDialog dialog(ctx_, machine_);
  dialog.SetStartDir(c.startDir);
  dialog.SetMasks(c.masks);
  dialog.SetAttrMask(dos::attr::kAny);
  // With extensions first, EXE sorts before GL, so the same single Enter picks B.EXE instead of
  // A.GL.
  if (c.extensionFirst) dialog.SetOrder(ExtensionThenName);
  Script(c.events);

  EXPECT_EQ(dialog.Run(), c.result);
  if (c.result == 3) {
    EXPECT_EQ(dialog.ChosenFile(), c.chosen);
  }
  // Together these two pin the end to the last scripted event: none may be left over, and the
  // dialog may not ask for another.
  EXPECT_TRUE(backend_.Exhausted());
  EXPECT_EQ(backend_.Overruns(), 0);
  ExpectDirectoriesRestored();
  EXPECT_EQ(ctx_.screen, Screen());  // the window is gone
}

const int kTab = key::kTab, kShiftTab = key::kShiftTab, kEnter = key::kEnter, kEsc = key::kEsc;

// Most scripts build on the same layout: in C:\ANIM the Files list is A.GL, B.EXE and the
// Directories list "..", SUB, C, D. A run starts in the Name box, so one Tab reaches Files, two
// reach Directories and two Shift-Tabs reach Cancel by way of Help. Entering a folder leaves the
// focus on Directories, hence the Shift-Tab before the Enter that chooses a file. In
// WheelDownAndUpOverTheDirectories the highlight goes from 0 to 3 and back to "..", so Enter leads
// to the root and its R.GL.
INSTANTIATE_TEST_SUITE_P(
    Cases, Choosing,
    ::testing::Values(
        // The Name box shows the masks: Enter takes the highlighted file.
        DialogCase{"EnterTakesTheHighlightedFile", "C:\\ANIM", K({kEnter}), 3, "C:\\ANIM\\A.GL"},
        DialogCase{"EnterInTheFilesList", "C:\\ANIM", K({kTab, key::kDown, kEnter}), 3,
                   "C:\\ANIM\\B.EXE"},
        DialogCase{"ExtensionOrder", "C:\\ANIM", K({kEnter}), 3, "C:\\ANIM\\B.EXE", true},
        DialogCase{"TypedName", "C:\\ANIM", T("DEMO.GL") + K({kEnter}), 3, "DEMO.GL"},
        DialogCase{"TypedRelativePath", "C:\\ANIM", T("SUB\\S.GL") + K({kEnter}), 3, "SUB\\S.GL"},
        DialogCase{"TypedNameWithAltO", "C:\\ANIM", T("X.GL") + K({key::Alt('O')}), 3, "X.GL"},
        DialogCase{"TypedNameEdited", "C:\\ANIM",
                   T("XAB.GLZ") + K({key::kBackspace, key::kHome, key::kDel, key::kEnter}), 3,
                   "AB.GL"},
        DialogCase{"TheFilesListOutweighsATypedName", "C:\\ANIM", T("X.GL") + K({kTab, kEnter}), 3,
                   "C:\\ANIM\\A.GL"},
        DialogCase{"MaskWithAFolderChangesThere", "C:\\ANIM",
                   T("C:\\WORK\\*.GL") + K({kEnter, kEnter}), 3, "C:\\WORK\\W.GL"},
        DialogCase{"NewMaskWithoutAFolder", "C:\\ANIM", T("*.EXE") + K({kEnter, kEnter}), 3,
                   "C:\\ANIM\\B.EXE"},
        DialogCase{"MaskWithADriveOnly", "C:\\ANIM", T("D:*.GL") + K({kEnter, kEnter}), 3,
                   "D:\\D.GL"},
        DialogCase{"GivenMasksWithAFolder", "C:\\", K({kEnter}), 3, "C:\\ANIM\\B.EXE", false,
                   "C:\\ANIM\\*.EXE"},
        DialogCase{"MaskOfAMissingFolderChangesNothing", "C:\\ANIM",
                   T("C:\\NONE\\*.GL") + K({kEnter, kTab, kEnter}), 3, "C:\\ANIM\\A.GL"},
        DialogCase{"HighlightedInARoot", "C:\\", K({kEnter}), 3, "C:\\R.GL"},
        DialogCase{"HighlightedInAnotherDrivesRoot", "D:\\", K({kEnter}), 3, "D:\\D.GL"},
        // Cut to 80 characters the start directory would name no folder:
        // the dialog starts in the whole one.
        DialogCase{"StartDirOver80Characters", kLongDir.c_str(), K({kEnter}), 3,
                   kLongFile.c_str()},
        DialogCase{"MissingStartDir", "C:\\NONE", K({kEnter}), 3, "C:\\WORK\\W.GL"},
        DialogCase{"NoStartDir", "", K({kEnter}), 3, "C:\\WORK\\W.GL"},
        DialogCase{"Esc", "C:\\ANIM", T("X.GL") + K({kEsc}), 4, ""},
        DialogCase{"AltC", "C:\\ANIM", K({key::Alt('C')}), 4, ""},
        DialogCase{"CancelButton", "C:\\ANIM", K({kTab, kTab, kTab, kTab, kEnter}), 4, ""},
        DialogCase{"OkButton", "C:\\ANIM", K({kTab, kTab, kTab, kEnter}), 3, "C:\\ANIM\\A.GL"},
        DialogCase{"PlainLetterOnAButton", "C:\\ANIM", K({kTab, kTab, kTab, 'c'}), 4, ""},
        DialogCase{"PlainLetterOk", "C:\\ANIM", K({kTab, kTab, kTab, kTab, 'o'}), 3,
                   "C:\\ANIM\\A.GL"},
        DialogCase{"ShiftTabWrapsToTheButtons", "C:\\ANIM", K({kShiftTab, kShiftTab, kEnter}), 4,
                   ""},
        DialogCase{"LettersInAListAreNoHotKeys", "C:\\ANIM", K({kTab, 'c', kEnter}), 3,
                   "C:\\ANIM\\A.GL"},
        // "No Files": neither Enter, OK nor a typed name ends the dialog.
        DialogCase{"EmptyFileList", "C:\\EMPTY",
                   K({kEnter, key::Alt('O')}) + T("X.GL") + K({kEnter, kTab, kEnter, kEsc}), 4, ""},
        DialogCase{"IntoASubdirectory", "C:\\ANIM",
                   K({kTab, kTab, key::kDown, kEnter, kShiftTab, kEnter}), 3,
                   "C:\\ANIM\\SUB\\S.GL"},
        DialogCase{"DotDotGoesUp", "C:\\ANIM\\SUB", K({kTab, kTab, kEnter, kShiftTab, kEnter}), 3,
                   "C:\\ANIM\\A.GL"},
        DialogCase{"DriveEntry", "C:\\ANIM", K({kTab, kTab, key::kEnd, kEnter, kShiftTab, kEnter}),
                   3, "D:\\D.GL"},
        DialogCase{"DoubleClickOnAFile",
                   "C:\\ANIM",
                   {Click(21, 9), DoubleClick(21, 9)},
                   3,
                   "C:\\ANIM\\B.EXE"},
        DialogCase{"ClickOnAFileOnlyHighlights", "C:\\ANIM",
                   std::vector<Event>{Click(21, 9)} + K({kEnter}), 3, "C:\\ANIM\\B.EXE"},
        DialogCase{"DoubleClickOnADirectory", "C:\\ANIM",
                   std::vector<Event>{DoubleClick(37, 9)} + K({key::Alt('O')}), 3,
                   "C:\\ANIM\\SUB\\S.GL"},
        // The wheel moves the list under the mouse (else the focused one, else
        // Files) three entries a notch, and gives it the focus.
        DialogCase{"WheelOverTheFiles", "C:\\ANIM",
                   std::vector<Event>{Wheel(1, 22, 10)} + K({kEnter}), 3, "C:\\ANIM\\B.EXE"},
        DialogCase{"WheelElsewhereMovesTheFiles", "C:\\ANIM",
                   std::vector<Event>{Wheel(1, 40, 5)} + K({kEnter}), 3, "C:\\ANIM\\B.EXE"},
        DialogCase{"WheelOverTheDirectories", "C:\\ANIM",
                   std::vector<Event>{Wheel(1, 38, 10)} + K({kEnter, kShiftTab, kEnter}), 3,
                   "D:\\D.GL"},
        DialogCase{"WheelDownAndUpOverTheDirectories", "C:\\ANIM",
                   std::vector<Event>{Wheel(1, 38, 10), Wheel(-1, 38, 10)} +
                       K({kEnter, kShiftTab, kEnter}),
                   3, "C:\\R.GL"},
        DialogCase{"ClickOnOk", "C:\\ANIM", {Click(53, 9)}, 3, "C:\\ANIM\\A.GL"},
        DialogCase{"ClickOnCancel", "C:\\ANIM", {Click(59, 12)}, 4, ""},
        DialogCase{"ClickOnTheCloseMark", "C:\\ANIM", {Click(20, 3)}, 4, ""},
        DialogCase{"ClickIntoTheNameBox", "C:\\ANIM",
                   std::vector<Event>{Key(kTab), Click(30, 5)} + T("Q.GL") + K({kEnter}), 3,
                   "Q.GL"}),
    [](const auto& info) { return std::string(info.param.name); });

// On a monochrome screen both lists keep their highlighted name in view:
// underlined without the focus, reversed with it.
TEST_F(DialogTest, MonochromeBarsStayVisible) {
  // Set before Run, which picks its colours from this flag.
  ctx_.monochrome = true;
  FileDialog dialog(ctx_, machine_);
  dialog.SetStartDir("C:\\ANIM");
  dialog.SetMasks("*.GL *.EXE");
  // Two events give both states: the lists are first drawn while the Name box has the focus, and
  // the last frame, before Esc, has it on Files.
  Script(K({kTab, kEsc}));
  dialog.Run();
  // at() makes a missing frame an exception, as -1 turns into a huge index.
  const Screen& unfocused = backend_.frames.at(static_cast<size_t>(FirstFrameWith(" A.GL", 8)));
  const Screen& focused = backend_.frames.back();
  // Columns 20 to 33 are the 14 cells of the Files list; adding 16 gives the same cell of the
  // Directories list, which starts at 36.
  for (int x = 20; x < 34; ++x) {
    EXPECT_EQ(unfocused.At(x, 8).attr, 0x01) << x;  // A.GL, the Files bar
    EXPECT_EQ(unfocused.At(x + 16, 8).attr, 0x01);  // "..", the Directories bar
    EXPECT_EQ(unfocused.At(x, 9).attr, 0x07);
    EXPECT_EQ(focused.At(x, 8).attr, 0x70) << x;
    EXPECT_EQ(focused.At(x + 16, 8).attr, 0x01);
  }
}

TEST_F(DialogTest, LaysOutItsFieldsInsideTheWindow) {
  FileDialog dialog(ctx_, machine_);
  dialog.SetStartDir("C:\\ANIM");
  dialog.SetMasks("*.GL *.EXE");
  Script(K({kEsc}));
  dialog.Run();

  const Screen& s = backend_.frames.back();
  // The fixture leaves the context in colour, so these are the colours Run is expected to use.
  const WindowColours c = DialogColours(false);
  EXPECT_EQ(s.At(18, 3).ch, 0xDA);
  EXPECT_EQ(s.At(63, 22).ch, 0xD9);
  // The 15 characters stand centred in the 46 columns of the window: 18 + (46 - 15) / 2 = 33.
  EXPECT_EQ(s.Text(33, 3, 15), " Choose a file ");
  EXPECT_EQ(s.Text(20, 5, 5), "Name:");
  EXPECT_EQ(s.Text(26, 5, 36), "*.GL *.EXE" + std::string(26, ' '));
  EXPECT_EQ(s.Text(20, 7, 6), "Files:");
  EXPECT_EQ(s.Text(36, 7, 12), "Directories:");
  EXPECT_EQ(s.Text(20, 8, 14), " A.GL         ");
  EXPECT_EQ(s.Text(20, 9, 14), " B.EXE        ");
  EXPECT_EQ(s.Text(36, 8, 14), " ..           ");
  EXPECT_EQ(s.Text(36, 9, 14), " SUB          ");
  EXPECT_EQ(s.Text(36, 10, 14), " [ -C- ]      ");
  EXPECT_EQ(s.Text(36, 11, 14), " [ -D- ]      ");
  EXPECT_EQ(s.Text(52, 9, 8), "   OK   ");
  EXPECT_EQ(s.Text(52, 12, 8), " Cancel ");
  EXPECT_EQ(s.Text(52, 15, 8), "  Help  ");
  // The label has three blanks before its O, so the hot letter is at 52 + 3 = 55 and 54 carries
  // the plain button colour.
  EXPECT_EQ(s.At(55, 9).attr, c.buttonHot);
  EXPECT_EQ(s.At(54, 9).attr, c.button);
  // The detail line starts at column 19, right beside the frame.
  EXPECT_EQ(s.Text(19, 21, 8), " A.GL   ");
  // The Name box has the focus, its cursor behind the masks.
  EXPECT_EQ(s.At(26, 5).attr, c.buttonFocus);
  EXPECT_EQ(s.Shape(), CursorShape::kUnderline);
  // The masks "*.GL *.EXE" have 10 characters, which puts the cursor at 26 + 10.
  EXPECT_EQ(s.CursorX(), 36);
  EXPECT_EQ(s.CursorY(), 5);
}

// Both notes stand on the same row and the second overwrites the first, so this works only because
// ShowNote presents each one, giving it a frame of its own.
TEST_F(DialogTest, TellsWhileAFolderIsReadAndSorted) {
  FileDialog dialog(ctx_, machine_);
  dialog.SetStartDir("C:\\ANIM");
  Script(K({kEsc}));
  dialog.Run();

  int reading = FirstFrameWith(" Reading files... ", 22);
  int sorting = FirstFrameWith(" Sorting files... ", 22);
  ASSERT_GE(reading, 0);
  EXPECT_GT(sorting, reading);
  // Once the lists stand the frame line is whole again.
  EXPECT_EQ(backend_.frames.back().Text(19, 22, 44), std::string(44, '\xC4'));
}

// The masks stay at the default "*.*", so the list is empty because of the folder and not because
// of a narrow mask.
TEST_F(DialogTest, ShowsNoFilesWhenNothingMatches) {
  FileDialog dialog(ctx_, machine_);
  dialog.SetStartDir("C:\\EMPTY");
  Script(K({kEsc}));
  dialog.Run();

  const Screen& s = backend_.frames.back();
  EXPECT_EQ(s.Text(20, 8, 14), " No Files     ");
  EXPECT_EQ(s.Text(19, 21, 24), " No matching files found");
}

// Starts two levels above the deepest folder, at 72 characters, and walks down through the
// Directories list, so the current directory grows to 81 and then to 90. The chosen path must hold
// the whole of it.
TEST_F(DialogTest, ACurrentDirectoryLongerThan80CharactersIsKeptWhole) {
  std::string start = kLongDir.substr(0, kLongDir.rfind('\\'));
  start = start.substr(0, start.rfind('\\'));
  ASSERT_LE(start.size(), 80u);
  FileDialog dialog(ctx_, machine_);
  dialog.SetStartDir(start);
  dialog.SetMasks("*.GL");
  // Down is needed before each Enter: entering a folder sets the highlight back to the first
  // entry, "..", and the subfolder is the second.
  Script(K({kTab, kTab, key::kDown, kEnter, key::kDown, kEnter, kShiftTab, kEnter}));

  EXPECT_EQ(dialog.Run(), 3);
  EXPECT_EQ(dialog.ChosenFile(), kLongDir + "\\L.GL");
  ExpectDirectoriesRestored();
}

// ids is the exact sequence of calls expected; an empty one means that help must not be called.
struct HelpCase {
  const char* name;
  std::vector<Event> events;
  std::vector<uint16_t> ids;
};
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class Help : public DialogTest, public ::testing::WithParamInterface<HelpCase> {};

// The Esc added to each script must end the run with 4, which shows that asking for help neither
// closes the dialog nor swallows the next event.
TEST_P(Help, IsCalledWithTheFocusedField) {
  const HelpCase& c = GetParam();
  FileDialog dialog(ctx_, machine_);
  dialog.SetStartDir("C:\\ANIM");
  std::vector<uint16_t> ids;
  dialog.SetHelp([&](uint16_t id) { ids.push_back(id); });
  Script(c.events + K({kEsc}));

  EXPECT_EQ(dialog.Run(), 4);
  EXPECT_EQ(ids, c.ids);
  EXPECT_TRUE(backend_.Exhausted());
}

// The id follows the focus: 'h' on the OK button reports OK, and the Help button reports itself
// only when it is focused. In the Name box a plain 'h' is typed text, so that case expects no
// call.
INSTANTIATE_TEST_SUITE_P(
    Fields, Help,
    ::testing::Values(
        HelpCase{"AltHInTheNameBox", K({key::Alt('H')}), {FileDialog::kNameField}},
        HelpCase{"AltHInTheFilesList", K({kTab, key::Alt('H')}), {FileDialog::kFilesField}},
        HelpCase{
            "AltHInTheDirectoriesList", K({kTab, kTab, key::Alt('H')}), {FileDialog::kDirsField}},
        HelpCase{"HOnTheOkButton", K({kTab, kTab, kTab, 'h'}), {FileDialog::kOkButton}},
        HelpCase{"EnterOnTheHelpButton", K({kShiftTab, kEnter}), {FileDialog::kHelpButton}},
        HelpCase{"HInTheNameBoxIsText", T("h"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogTest, ItsOwnHelpIsAMessageBox) {
  FileDialog dialog(ctx_, machine_);
  dialog.SetStartDir("C:\\ANIM");
  // No help procedure is set, so Alt+H opens the built-in box. Enter has to be taken by that box:
  // if it reached the Name box it would choose a file and Run would return 3.
  Script(K({key::Alt('H'), kEnter, kEsc}));

  EXPECT_EQ(dialog.Run(), 4);
  bool shown = false;
  // The box is gone by the last frame, so each recorded one is searched; rows count from 1.
  for (const Screen& s : backend_.frames)
    for (int y = 1; y <= kRows; ++y)
      shown |= s.RowText(y).find("Tab and Shift-Tab") != std::string::npos;
  EXPECT_TRUE(shown);
  EXPECT_TRUE(backend_.Exhausted());
}

}  // namespace
}  // namespace kit
