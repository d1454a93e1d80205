// A failed read or write of the shell's own files is shown in a box at once,
// and is kept for the end of the run.
#include "core/file_failures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/batch_file.h"
#include "core/settings.h"
#include "core/shell_fixture.h"

namespace core {
namespace {

using testing::CrLf;
using testing::ShellTest;

class FileFailureTest : public ShellTest {};

// One highlighted entry, nothing tagged.
class OneEntry : public TagSource {
 public:
  int32_t Count() const override { return 1; }
  bool Tagged(int32_t) const override { return false; }
  std::string Name(int32_t) const override { return "A.GL"; }
  std::string HighlightedPath() const override { return "A.GL"; }
};

// The batch file as it stands before each case. OLD.GL occurs in nothing the cases try to write,
// so a rewritten file could not pass for the old one.
const std::string kShowForm =
    CrLf({"@ECHO OFF", ":AGAIN", "FLIKDECK INTER", "GRASPRT OLD.GL", "GOTO AGAIN"});

// The closing lines of the box, the same for each failure. The blank that ReportFileFailure adds
// at the right of its text lines is left out here.
const std::vector<std::string> kCtrlC = {
    " If fdk keeps showing animations and starting FlikDeck again,",
    " press Ctrl-C and answer Y: that ends the batch.", ""};

// Each row provokes one failure and expects four traces of it: an untouched batch file, one noted
// line, one box with one beep, and the former status line back in place.
TEST_F(FileFailureTest, EachFailureIsShownInABoxNamingFileReasonAndWayOut) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    // WriteStartBatch and WriteSettings report no result, so their rows return true themselves.
    // Only the show and tag forms can answer false.
    std::function<bool()> write;  // false: the caller was told it failed
    bool wantResult;
    std::vector<std::string> middle;  // the box lines between the blank and the Ctrl-C lines
    std::string noted;
  } cases[] = {
      {"resting form, read-only",
       [this] { MakeFile("FDK/FDK.BAT", kShowForm, 0444); },
       [] {
         WriteStartBatch();
         return true;
       },
       true,
       {" FDK.BAT could not be written: access denied (DOS error 5).",
        " To fix it, make the file and its folder writable: chmod u+w FDK.BAT"},
       "FDK.BAT: cannot be written: access denied (DOS error 5)"},
      {"show form, read-only",
       [this] { MakeFile("FDK/FDK.BAT", kShowForm, 0444); },
       [] {
         // Set inside the action because Fresh runs before it. The console check below looks for
         // this file name.
         State.ShowFile = "C:\\ANIMS\\A.GL";
         return WriteShowBatch();
       },
       false,
       {" FDK.BAT could not be written: access denied (DOS error 5).",
        " Nothing is shown; FlikDeck stays where it is.",
        " To fix it, make the file and its folder writable: chmod u+w FDK.BAT"},
       "FDK.BAT: cannot be written: access denied (DOS error 5)"},
      {"tag form, read-only",
       [this] { MakeFile("FDK/FDK.BAT", kShowForm, 0444); },
       [] { return WriteTagBatch(OneEntry()); },
       false,
       {" FDK.BAT could not be written: access denied (DOS error 5).",
        " Nothing is shown; FlikDeck stays where it is.",
        " To fix it, make the file and its folder writable: chmod u+w FDK.BAT"},
       "FDK.BAT: cannot be written: access denied (DOS error 5)"},
      {"settings, disk full",
       [this] {
         MakeFile("FDK/FDK.BAT", kShowForm);
         // The batch file is writable in this row; a single injected failure hits the write of the
         // settings instead.
         machine_.InjectWriteFailures(1);
       },
       [] {
         WriteSettings();
         return true;
       },
       true,
       {" FLIKDECK.CNF could not be written: write fault (DOS error 29).",
        " The settings of this run are not saved.", " To fix it, free some space on the disk."},
       "FLIKDECK.CNF: cannot be written: write fault (DOS error 29)"},
      {"settings that cannot be read",
       [this] {
         MakeFile("FDK/FDK.BAT", kShowForm);
         // A directory under the name of the settings file makes the read fail with "access
         // denied".
         MakeDir("FDK/FLIKDECK.CNF");
       },
       [] {
         // The failed read must come first, as it is what stops the later write. Both calls
         // together may produce only one box.
         ReadSettings();
         WriteSettings();  // never over what could not be read, and no second box
         return true;
       },
       true,
       {" FLIKDECK.CNF could not be read: access denied (DOS error 5).",
        " FlikDeck goes on without them and leaves the file as it is.",
        " To fix it, make the file readable: chmod u+r FLIKDECK.CNF"},
       "FLIKDECK.CNF: cannot be read: access denied (DOS error 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    c.setUp();
    State.StatusText = "Memory Economy Mode";
    // One key for one box. It is queued after the status text is set, and both must be ready
    // before the write, which shows the box at once.
    Script({kit::Key('p')});

    EXPECT_EQ(c.write(), c.wantResult);

    EXPECT_EQ(Read("FDK/FDK.BAT"), kShowForm) << "left as it was";
    // Compares the whole list, so a second note for the same failure would fail too.
    EXPECT_EQ(State.FileFailures, std::vector<std::string>{c.noted});
    auto boxes = Dialogs(" File Error ");
    ASSERT_EQ(boxes.size(), 1u);
    // The box opens with a blank line, then come the lines of the row and the common ending.
    std::vector<std::string> lines = {" "};
    lines.insert(lines.end(), c.middle.begin(), c.middle.end());
    lines.insert(lines.end(), kCtrlC.begin(), kCtrlC.end());
    ExpectBoxLines(boxes[0], lines, "Proceed");
    EXPECT_EQ(ErrorBeeps(), 1);
    EXPECT_TRUE(backend_.Exhausted()) << "dismissed with its hot key";
    // The box's keys while it is up; the screen's own status afterwards.
    int shown = FirstFrameWith(" File Error ");
    // A negative result means that no frame showed the box, and it must not be used as an index
    // below.
    ASSERT_GE(shown, 0);
    // This reads the frame recorded while the box was up. The check of ctx_.screen further down
    // reads the screen after the call, where the 19 characters of the former status are back at
    // column 30.
    EXPECT_EQ(backend_.frames[shown].Text(24, 25, 31), "Keys: Enter, Esc or 'p'= Return");
    EXPECT_EQ(State.StatusText.str(), "Memory Economy Mode");
    EXPECT_EQ(ctx_.screen.Text(30, 25, 19), "Memory Economy Mode");
    // WriteShowBatch names the file on the console only after a successful write, so the last
    // line, if there is one, must not mention A.GL.
    EXPECT_TRUE(ctx_.console.Transcript().empty() ||
                ctx_.console.Transcript().back().find("A.GL") == std::string::npos)
        << "a show form that failed names no file on the console";
  }
  // Looks at what the last row left behind, since Fresh runs only at the start of a row. The
  // directory is still there, so WriteSettings did not replace it. A row added after that one
  // would take this check's subject away.
  EXPECT_TRUE(std::filesystem::is_directory(Host("FDK/FLIKDECK.CNF")));
}

}  // namespace
}  // namespace core
