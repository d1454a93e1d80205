/*
 * These tests compare FDK.BAT byte for byte with the text expected for its resting form and its
 * two show forms. Tables set the directories in State, supply a file or a tag list, call the
 * writer and read the file back. Two further tests cover the dialog that creates a missing batch
 * file and a write refused because the file is read-only.
 */
#include "core/batch_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/shell_fixture.h"
#include "kit/event.h"

namespace core {
namespace {

using testing::CrLf;
using testing::ShellTest;
using Lines = std::vector<std::string>;

class BatchFileTest : public ShellTest {};

// With their line ends these take 11, 8 and 16 bytes, together the 35 of kResumeOffset. A changed
// line must keep that sum.
const Lines kShowHeader = {"@ECHO OFF", ":AGAIN", "FLIKDECK INTER"};

// Puts the header before the body and the closing jump after it. An empty body is valid and leaves
// the jump directly behind the header.
Lines ShowForm(const Lines& body) {
  Lines all = kShowHeader;
  all.insert(all.end(), body.begin(), body.end());
  all.push_back("GOTO AGAIN");
  return all;
}

// A tag list held in memory. Entries are numbered from 1, hence n - 1, and at() throws if the
// writer asks for a number outside the list. Folder() is not overridden and yields "", so names
// stay bare when AnimDir is empty.
class Tags : public TagSource {
 public:
  Tags(std::vector<std::pair<std::string, bool>> entries, std::string highlighted)
      : entries_(std::move(entries)), highlighted_(std::move(highlighted)) {}
  int32_t Count() const override { return int32_t(entries_.size()); }
  bool Tagged(int32_t n) const override { return entries_.at(n - 1).second; }
  std::string Name(int32_t n) const override { return entries_.at(n - 1).first; }
  std::string HighlightedPath() const override { return highlighted_; }

 private:
  std::vector<std::pair<std::string, bool>> entries_;
  std::string highlighted_;
};

TEST_F(BatchFileTest, RestingFormIs35Bytes) {
  WriteStartBatch();
  EXPECT_EQ(Read("FDK/FDK.BAT"), "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK START\r\n");
  // Ties the constant to the file really written, so that neither can change alone.
  EXPECT_EQ(Read("FDK/FDK.BAT").size(), size_t(kResumeOffset));
}

// An .EXE gets a block that changes to the animation directory, runs the file and changes back,
// while a .GL file becomes a single GRASPRT line. The expected bodies leave out the header and the
// GOTO.
TEST_F(BatchFileTest, ShowForm) {
  struct Case {
    const char* name;
    std::string anim, shell, file;
    Lines body;
  };
  const std::string longDir = "D:\\" + std::string(260, 'X');
  const Case cases[] = {
      {"a self-running animation",
       "D:\\ANIMS",
       "C:\\SHELL",
       "D:\\ANIMS\\SPIN.EXE",
       {"D:\\", "CD D:\\ANIMS", "D:\\ANIMS\\SPIN.EXE", "CD C:\\SHELL", "C:\\"}},
      {"a .GL file",
       "D:\\ANIMS",
       "C:\\SHELL",
       "D:\\ANIMS\\INTRO.GL",
       {"GRASPRT D:\\ANIMS\\INTRO.GL"}},
      {"no drive: both drive lines are written anyway",
       "",
       "\\SHELL",
       "SPIN.EXE",
       {":\\", "CD ", "SPIN.EXE", "CD \\SHELL", ":\\"}},
      {"a lower-case drive letter",
       "d:\\anims",
       "c:\\shell",
       "d:\\anims\\SPIN.EXE",
       {"D:\\", "CD d:\\anims", "d:\\anims\\SPIN.EXE", "CD c:\\shell", "C:\\"}},
      {"a directory whose name holds .EXE",
       "C:\\X.EXE",
       "C:\\FDK",
       "C:\\X.EXE\\DEMO.GL",
       {"C:\\", "CD C:\\X.EXE", "C:\\X.EXE\\DEMO.GL", "CD C:\\FDK", "C:\\"}},
      {"composed lines are never cut",
       "D:\\ANIMS",
       "C:\\FDK",
       "D:\\" + std::string(240, 'X') + "\\A.GL",
       {"GRASPRT D:\\" + std::string(240, 'X') + "\\A.GL"}},
      {"a % in a name is written as %%, so that the name reaches the player",
       "D:\\100%",
       "C:\\A%B",
       "D:\\100%\\50%.EXE",
       {"D:\\", "CD D:\\100%%", "D:\\100%%\\50%%.EXE", "CD C:\\A%%B", "C:\\"}},
      {"CD lines are never cut",
       longDir.substr(0, 255),
       longDir.substr(0, 255),
       "D:\\Y.EXE",
       {"D:\\", "CD " + longDir.substr(0, 255), "D:\\Y.EXE", "CD " + longDir.substr(0, 255),
        "D:\\"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    State.AnimDir = c.anim;
    State.ShellDir = c.shell;
    State.ShowFile = c.file;
    WriteShowBatch();
    std::string bytes = Read("FDK/FDK.BAT");
    EXPECT_EQ(bytes, CrLf(ShowForm(c.body)));
    // Already implied by the comparison above, but spelled out here without the CrLf and ShowForm
    // helpers, so a mistake in those cannot hide a wrong header.
    EXPECT_EQ(bytes.substr(0, 35), "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK INTER\r\n");
    // The file is named on the console, below the notice.
    std::string said;
    // The transcript is joined before the search, so a name split over several console lines is
    // still found. The search uses the plain name: the doubling of % belongs to the batch file
    // alone.
    for (const auto& line : ctx_.console.Transcript()) said += line;
    EXPECT_NE(said.find(c.file), std::string::npos);
  }
}

// Unlike the show form, an .EXE is run here by its bare name once its directory is current, and a
// drive line is written only for a directory that names a drive.
TEST_F(BatchFileTest, TagForm) {
  using E = std::vector<std::pair<std::string, bool>>;
  struct Case {
    const char* name;
    std::string anim, shell;
    E entries;
    // Used only when no entry is tagged. In the README.TXT row a tagged entry that yields no line
    // still keeps the highlighted SPIN.GL out of the batch.
    std::string highlighted;
    Lines body;
  };
  const Case cases[] = {
      {"tagged .GL and .EXE in list order",
       "D:\\ANIMS",
       "C:\\SHELL",
       {{"A.GL", false}, {"INTRO.GL", true}, {"SPIN.EXE", true}},
       "A.GL",
       {"GRASPRT D:\\ANIMS\\INTRO.GL", "D:\\", "CD D:\\ANIMS", "SPIN.EXE", "C:\\", "CD C:\\SHELL"}},
      {"nothing tagged: the highlighted .GL",
       "D:\\ANIMS",
       "C:\\SHELL",
       {{"INTRO.GL", false}, {"SPIN.GL", false}},
       "SPIN.GL",
       {"GRASPRT D:\\ANIMS\\SPIN.GL"}},
      {"nothing tagged: the highlighted .EXE",
       "D:\\ANIMS",
       "C:\\SHELL",
       {{"SPIN.EXE", false}},
       "SPIN.EXE",
       {"D:\\", "CD D:\\ANIMS", "SPIN.EXE", "C:\\", "CD C:\\SHELL"}},
      {"directories without a drive: no drive lines",
       "\\ANIMS",
       "\\SHELL",
       {{"SPIN.EXE", true}},
       "SPIN.EXE",
       {"CD \\ANIMS", "SPIN.EXE", "CD \\SHELL"}},
      {"only one drive named",
       "\\ANIMS",
       "C:\\SHELL",
       {{"SPIN.EXE", true}},
       "SPIN.EXE",
       {"CD \\ANIMS", "SPIN.EXE", "C:\\", "CD C:\\SHELL"}},
      {"the only tagged entry is neither: the highlighted one is not used",
       "D:\\ANIMS",
       "C:\\SHELL",
       {{"README.TXT", true}, {"SPIN.GL", false}},
       "SPIN.GL",
       {}},
      {"no animation directory: bare names",
       "",
       "C:\\SHELL",
       {{"A.GL", true}, {"B.EXE", true}},
       "A.GL",
       {"GRASPRT A.GL", "B.EXE"}},
      {"no animation directory: the highlighted path as given",
       "",
       "C:\\SHELL",
       {{"A.GL", false}},
       "C:\\WORK\\A.GL",
       {"GRASPRT C:\\WORK\\A.GL"}},
      {"no animation directory: a highlighted .EXE runs alone",
       "",
       "C:\\SHELL",
       {{"B.EXE", false}},
       "C:\\WORK\\B.EXE",
       {"C:\\WORK\\B.EXE"}},
      {"composed lines are never cut",
       "D:\\" + std::string(250, 'X'),
       "C:\\SHELL",
       {{"INTRO.GL", true}},
       "INTRO.GL",
       {"GRASPRT D:\\" + std::string(250, 'X') + "\\INTRO.GL"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    State.AnimDir = c.anim;
    State.ShellDir = c.shell;
    Tags tags(c.entries, c.highlighted);
    WriteTagBatch(tags);
    EXPECT_EQ(Read("FDK/FDK.BAT"), CrLf(ShowForm(c.body)));
    // Worked out from the entries, not from the body: a tagged README.TXT sets SomethingTagged
    // although it adds no line.
    bool anyTagged = false;
    for (const auto& e : c.entries) anyTagged = anyTagged || e.second;
    EXPECT_EQ(State.SomethingTagged, anyTagged);
  }
}

TEST_F(BatchFileTest, BatchfileNotFoundDialogCreatesTheRestingForm) {
  // The key must be queued before the call, because the dialog waits for it and the batch file is
  // written only after the dialog has closed.
  backend_.Push(kit::Key('p'));
  ShowBatchfileNotFound();
  EXPECT_EQ(Read("FDK/FDK.BAT"), "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK START\r\n");
  EXPECT_EQ(ErrorBeeps(), 1);
  EXPECT_EQ(State.StatusText.str(), "Keys: Enter, Esc or 'p'= Return");
  auto boxes = Dialogs(" Batchfile Not Found ");
  ASSERT_EQ(boxes.size(), 1u);
  ExpectBoxLines(boxes[0],
                 {" ", " The batchfile FDK.BAT was not found. Since you need to run this file",
                  " to get the maximum performance out of FlikDeck it will be created now. ", ""},
                 "Proceed");
  const kit::Screen& s = backend_.frames.back();
  EXPECT_EQ(s.Text(24, 25, 31), "Keys: Enter, Esc or 'p'= Return");
  // A cell away from the texts shows that the background was filled before the box was drawn.
  EXPECT_EQ(s.At(1, 2), (kit::Cell{0xB0, 0x0F}));
}

// The old show form must survive whole, and the failure must be noted exactly once with DOS's
// reason.
TEST_F(BatchFileTest, ReadOnlyBatchFileIsNotRewritten) {
  const std::string show = CrLf(ShowForm({"GRASPRT A.GL"}));
  MakeFile("FDK/FDK.BAT", show);
  ASSERT_EQ(machine_.SetAttributes("FDK.BAT", dos::attr::kReadOnly), dos::kOk);
  WriteStartBatch();
  EXPECT_EQ(Read("FDK/FDK.BAT"), show);
  // Stops the test before element 0 is read from an empty list.
  ASSERT_EQ(State.FileFailures.size(), 1u);
  EXPECT_EQ(State.FileFailures[0], "FDK.BAT: cannot be written: access denied (DOS error 5)");
}

}  // namespace
}  // namespace core
