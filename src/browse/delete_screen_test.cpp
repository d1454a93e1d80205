/*
 * Drives the delete screen with scripted keys against real files in a host folder and checks what
 * was asked, deleted and reported. DeleteTest builds the common files and reads the questions back
 * from the recorded frames; the fixtures on top of it cover plain choices, refusals, folders that
 * change under the list, and the prompt's answers alone. Files and state come first, then the
 * queued keys, then the run, because the run takes its input from that queue. Checks that the
 * queue is exhausted catch a prompt that failed to appear.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "browse/screens.h"
#include "core/shell_fixture.h"
#include "kit/event.h"

namespace browse::testing {
namespace {

using core::State;
using core::testing::DriveRootTest;
namespace fs = std::filesystem;
using kit::Key;
namespace key = kit::key;

const auto kEnter = Key(key::kEnter);
const auto kEsc = Key(key::kEsc);
const auto kSpace = Key(key::kSpace);
const auto kUp = Key(key::kUp);
const auto kDown = Key(key::kDown);

const std::vector<std::string> kAllFiles = {"ANIM/A.GL",  "ANIM/B.EXE", "ANIM/C.GL",
                                            "WORK/B.EXE", "WORK/Q.GL",  "R.GL"};

class DeleteTest : public DriveRootTest {
 protected:
  void SetUp() override {
    DriveRootTest::SetUp();
    for (const auto& f : kAllFiles) MakeFile(f, "GL");
    // Gives a list in which nothing matches the masks.
    MakeDir("EMPTY");
    // With AnimDir empty the screen lists the current directory, so WORK is what those cases see.
    Cd("WORK");
  }
  // The names the prompts asked about, in the order they were asked.
  std::vector<std::string> Questions() const {
    std::vector<std::string> out;
    std::string last;
    for (const auto& frame : backend_.frames) {
      std::string q;
      for (int y = 1; y <= kit::kRows && q.empty(); ++y) {
        std::string row = frame.RowText(y);
        size_t at = row.find(" Really DELETE ");
        // On a row without a question, at is npos and this search gives npos too, so the check
        // below rejects the row.
        size_t end = row.find(" ? ", at);
        // The name starts behind the 15 characters of " Really DELETE " and stops before " ? ". A
        // path cut for display comes back with its leading dots.
        if (at != std::string::npos && end != std::string::npos)
          q = row.substr(at + 15, end - at - 15);
      }
      if (!q.empty() && q != last) out.push_back(q);
      // An empty q is remembered too. Consecutive frames with one question count once, while the
      // same name asked again after a frame without a question counts again: A.GL, A.GL, none,
      // A.GL gives two entries.
      last = q;
    }
    return out;
  }
};

struct DeleteCase {
  const char* name;
  // Empty means the current directory; a highlighted file is then asked about by its full path, a
  // tagged one by its bare name.
  const char* animDir;
  std::vector<kit::Event> keys;  // list keys, then one answer per question
  std::vector<std::string> questions;
  // Written as in kAllFiles, since the test looks those names up here; the size is also the number
  // of success beeps expected.
  std::set<std::string> deleted;
};

// googletest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class DeleteScreen : public DeleteTest, public ::testing::WithParamInterface<DeleteCase> {};

// Runs one key script and compares every common file with the expected set, so a file deleted by
// mistake fails the test just like one wrongly kept.
TEST_P(DeleteScreen, AsksOncePerFileAndDeletesOnlyWhatWasConfirmed) {
  const DeleteCase& c = GetParam();
  State.AnimDir = c.animDir;
  Script(c.keys);

  RunDeleteScreen();

  // The order counts as well: ListOrderYesThenNo tags C.GL before A.GL, yet A.GL must be asked
  // about first, because the screen walks the list and not the order of tagging.
  EXPECT_EQ(Questions(), c.questions);
  for (const auto& f : kAllFiles) EXPECT_EQ(Exists(f), !c.deleted.contains(f)) << f;
  EXPECT_EQ(SuccessBeeps(), int(c.deleted.size()));
  // A last answer of No leaves 4 in DialogResult, and the screen has to replace it with 3 before
  // it returns.
  EXPECT_EQ(State.DialogResult, 3);
  EXPECT_FALSE(AnyFrameHas(" Delete Failed "));
  // Every key was taken, and the screen ended without waiting for more.
  EXPECT_TRUE(backend_.Exhausted());
  EXPECT_EQ(backend_.Overruns(), 0);
}

// C:\ANIM lists A.GL, B.EXE, C.GL (in every mode); C:\WORK lists B.EXE, Q.GL.
INSTANTIATE_TEST_SUITE_P(
    Keys, DeleteScreen,
    ::testing::Values(
        DeleteCase{"ListOrderYesThenNo",
                   "C:\\ANIM",
                   {kDown, kDown, kSpace, kUp, kUp, kSpace, kEnter, Key('d'), Key('k')},
                   {"A.GL", "C.GL"},
                   {"ANIM/A.GL"}},
        DeleteCase{"F10DeletesEscKeeps",
                   "C:\\ANIM",
                   {kSpace, kDown, kSpace, kEnter, Key(key::kF10), kEsc},
                   {"A.GL", "C.GL"},
                   {"ANIM/A.GL"}},
        DeleteCase{"HighlightedWhenNothingTagged",
                   "C:\\ANIM",
                   {kDown, kEnter, Key('D')},
                   {"B.EXE"},
                   {"ANIM/B.EXE"}},
        DeleteCase{"EscInTheListAsksNothing", "C:\\ANIM", {kSpace, kEsc}, {}, {}},
        // Enter or F10 on "No Files" goes straight back to the main menu.
        DeleteCase{"EmptyListAsksNothing", "C:\\EMPTY", {kEnter}, {}, {}},
        DeleteCase{"EmptyListF10AsksNothing", "C:\\EMPTY", {Key(key::kF10)}, {}, {}},
        DeleteCase{"NoAnimDirHighlightedByFullPath",
                   "",
                   {kEnter, kEnter},
                   {"C:\\WORK\\B.EXE"},
                   {"WORK/B.EXE"}},
        // A root already ends in its backslash.
        DeleteCase{"DriveRootAsAnimDir", "C:\\", {kEnter, Key('d')}, {"R.GL"}, {"R.GL"}},
        DeleteCase{"NoAnimDirTaggedByName",
                   "",
                   {kDown, kSpace, kEnter, Key('d')},
                   {"Q.GL"},
                   {"WORK/Q.GL"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers a change of directory inside the list. With no AnimDir the delete has to use the
// directory the entry was listed in, not the one the list started from.
TEST_F(DeleteTest, AFileTaggedInASubdirectoryIsTheOneDeleted) {
  // The same name in both directories makes the mix-up visible: a bare A.GL resolved against WORK
  // would remove this file and leave the tagged one.
  MakeFile("WORK/A.GL", "GL");
  MakeFile("WORK/SUB.GL/A.GL", "GL");
  // The directory SUB.GL stands last, in name order: into it, tag its A.GL, confirm.
  Script({Key(key::kEnd), kEnter, Key(key::kEnd), kSpace, kEnter, Key('d')});

  RunDeleteScreen();

  // A tagged file is asked about by its list name, so the question doesn't show the subdirectory.
  EXPECT_EQ(Questions(), std::vector<std::string>{"A.GL"});
  EXPECT_FALSE(Exists("WORK/SUB.GL/A.GL"));
  EXPECT_TRUE(Exists("WORK/A.GL"));
  EXPECT_EQ(SuccessBeeps(), 1);
}

// Ways to make the delete of A.GL fail. kReadOnly and kDirectory are set up before the screen
// runs, kVanished only once the question is on screen, so that the list still holds the entry.
enum class Refusal { kReadOnly, kVanished, kDirectory };

struct RefusedCase {
  const char* name;
  Refusal refusal;
  // The text expected in the report; a directory and a read-only file both count as access denied.
  const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedDelete : public DeleteTest, public ::testing::WithParamInterface<RefusedCase> {
 protected:
  void SetUp() override {
    DeleteTest::SetUp();
    machine_.SetRunner(nullptr);
  }
  // Runs an action once, when a presented screen first shows `trigger`.
  void OnFirstShown(const std::string& trigger, std::function<void()> action) {
    // The lambda is mutable because it keeps done between calls. Setting done before the action
    // means that a later frame, or one presented from within the action, can't run it twice.
    backend_.onPresent = [trigger, action, done = false](const kit::Screen& screen) mutable {
      for (int y = 1; y <= kit::kRows && !done; ++y) {
        if (screen.RowText(y).find(trigger) != std::string::npos) {
          done = true;
          action();
        }
      }
    };
  }
};

// A refusal must not end the walk through the tagged files: A.GL fails, its report is dismissed,
// and C.GL is still asked about and deleted.
TEST_P(RefusedDelete, IsReportedAndTheNextFileIsStillAskedAbout) {
  const RefusedCase& c = GetParam();
  switch (c.refusal) {
    case Refusal::kReadOnly:
      // POSIX lets a file without write permission be unlinked if its directory is writable, so
      // the refusal expected here has to come from the DOS layer, which treats the file as
      // read-only.
      fs::permissions(Host("ANIM/A.GL"),
                      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      break;
    case Refusal::kVanished:
      // By now the list is filled and the question drawn, but the answer isn't taken yet, so the
      // file disappears between listing and deleting.
      OnFirstShown(" Really DELETE A.GL ? ", [this] { fs::remove(Host("ANIM/A.GL")); });
      break;
    case Refusal::kDirectory:
      // The directory takes the file's name and, as the screen doesn't sort directories first,
      // also its place in the list. The same key script therefore fits all three causes.
      fs::remove(Host("ANIM/A.GL"));
      fs::create_directories(Host("ANIM/A.GL"));
      break;
  }
  // Space tags an entry and moves the highlight down one, so a single Down between the two Spaces
  // skips B.EXE and reaches C.GL.
  State.AnimDir = "C:\\ANIM";
  // Tag A.GL and C.GL; Yes to A.GL, dismiss the report, Yes to C.GL.
  Script({kSpace, kDown, kSpace, kEnter, Key('d'), kEnter, Key('d')});

  RunDeleteScreen();

  int askA = FirstFrameWith(" Really DELETE A.GL ? ");
  int report = FirstFrameWith(" Delete Failed ");
  int askC = FirstFrameWith(" Really DELETE C.GL ? ");
  // These must be ASSERTs: report is used below as a start frame and as an index into frames, so a
  // negative value may not get that far.
  ASSERT_GE(askA, 0);
  ASSERT_GT(report, askA);
  ASSERT_GT(askC, report);
  EXPECT_GE(FirstFrameWith(" Could not delete C:\\ANIM\\A.GL", report), report);
  // The search starts at the report's frame. Being before askC isn't enough, as a negative "not
  // found" would pass too; the lower bound is checked as well, here and for the reason.
  EXPECT_LT(FirstFrameWith(" Could not delete C:\\ANIM\\A.GL", report), askC);
  EXPECT_LT(FirstFrameWith(c.reason, report), askC) << kit::Dump(backend_.frames[report]);
  EXPECT_GE(FirstFrameWith(c.reason, report), report);

  // Only the vanished file is gone, and the test's own hook removed it; the read-only file and the
  // directory must both survive.
  EXPECT_EQ(Exists("ANIM/A.GL"), c.refusal != Refusal::kVanished);
  EXPECT_FALSE(Exists("ANIM/C.GL"));
  EXPECT_TRUE(Exists("ANIM/B.EXE"));
  EXPECT_EQ(SuccessBeeps(), 1);  // for C.GL alone
  EXPECT_TRUE(backend_.Exhausted());
  EXPECT_EQ(State.DialogResult, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, RefusedDelete,
    ::testing::Values(RefusedCase{"ReadOnly", Refusal::kReadOnly, " Reason: Access denied "},
                      RefusedCase{"Vanished", Refusal::kVanished, " Reason: File not found "},
                      RefusedCase{"Directory", Refusal::kDirectory, " Reason: Access denied "}),
    [](const auto& info) { return std::string(info.param.name); });

// The path has 61 characters, one more than the 60 that remain of 78 columns after the 18 of "
// Could not delete ", so it is just long enough to be cut.
TEST_F(DeleteTest, AReportOnALongPathKeepsTheFileName) {
  const std::string dir = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF";
  MakeFile(dir + "/A.GL", "GL");
  // Without write permission the delete is refused, which is what brings up the report.
  fs::permissions(Host(dir + "/A.GL"), fs::perms::owner_read);
  State.AnimDir = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF";
  Script({kEnter, Key('d'), kEnter});

  RunDeleteScreen();

  // 61 characters: cut in front to the last 57, behind three dots.
  std::string shown =
      " Could not delete ...AAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\A.GL";
  int report = FirstFrameWith(shown);
  ASSERT_GE(report, 0);
  EXPECT_TRUE(Exists(dir + "/A.GL"));
  EXPECT_EQ(SuccessBeeps(), 0);
}

// The question cuts its line to the box's 78 columns as well: it keeps the
// end of the path, so the file's name and " ?" are what stays in view.
TEST_F(DeleteTest, TheQuestionOnALongPathKeepsTheFileName) {
  // No AnimDir is set, so the highlighted file is asked about by its full path; a bare ZED.GL
  // would never be cut.
  const std::string dir = "TMP/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/DIRNAME4/DIRNAME5";
  MakeFile(dir + "/ZED.GL", "GL");
  Cd(dir);
  Script({kEnter, Key('k')});

  RunDeleteScreen();

  const std::string path =
      "C:\\TMP\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\DIRNAME4\\DIRNAME5\\ZED.GL";
  // Guards the test itself: the question leaves 78 - 15 - 3 = 60 columns for the path, and a
  // shorter one would be shown whole. This path has 67.
  ASSERT_GT(path.size(), 60u);
  int asked = FirstFrameWith(" Are you Sure? ");
  ASSERT_GE(asked, 0);
  std::vector<std::string> rows = core::testing::BoxRows(backend_.frames[asked], " Are you Sure? ");
  ASSERT_GE(rows.size(), 2u);
  // Row 0 is the blank line above the question. Three dots and the last 57 characters fill the 60
  // columns, so the first 10 characters, "C:\TMP\AAA", drop out.
  EXPECT_EQ(rows[1], " Really DELETE ..." + path.substr(path.size() - 57) + " ? ");
  EXPECT_EQ(State.DeleteName.str(), path);  // only the shown line is cut
  EXPECT_TRUE(Exists(dir + "/ZED.GL"));
}

// --- files that change under the list ---

// What happens to the folder while the screen runs, as another process
// would do it: before the screen lists it (after one listing of its own),
// or when a prompt first shows a text.
struct Change {
  // Paths are relative to the host folder. A created file gets its own path as content, while a
  // renamed one keeps the content of its old path.
  enum What { kRemove, kCreate, kRename } what;
  const char* path;
  const char* to = "";  // kRename: the new path
};

struct HostCase {
  const char* name;
  const char* animDir;
  std::vector<std::string> files;  // made with their own path as content
  std::vector<Change> before;      // after a first listing, before the screen
  const char* trigger;             // a text on screen; "" for none
  std::vector<Change> whileAsked;  // done when the trigger first shows
  std::vector<kit::Event> keys;
  std::vector<std::string> questions;
  // Content tells which file survived, not just which name: {"ANIM/foo.gl", "ANIM/BAR.GL"} means
  // that the former BAR.GL now lies under foo.gl.
  std::map<std::string, std::string> left;  // every host file afterwards, with its content
  int successBeeps;
  const char* refused;  // the file the " Delete Failed " box names, or ""
  const char* reason;
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

// Compares the whole host tree after the run, so its SetUp goes past DeleteTest's and leaves out
// the common files, which would otherwise turn up in each result.
class DeleteOnHost : public DeleteTest, public ::testing::WithParamInterface<HostCase> {
 protected:
  void SetUp() override {
    ShellTest::SetUp();  // an empty C:\, without the common files
  }
  void Apply(const std::vector<Change>& changes) {
    for (const Change& c : changes) {
      switch (c.what) {
        case Change::kRemove:
          fs::remove(Host(c.path));
          break;
        case Change::kCreate:
          MakeFile(c.path, c.path);
          break;
        case Change::kRename:
          // On POSIX a rename replaces an existing target, which is how ReplacedWhileAsked puts
          // another file under the listed name.
          fs::rename(Host(c.path), Host(c.to));
          break;
      }
    }
  }
  // Maps each regular file's path to its content. Directories are left out, so an emptied folder
  // doesn't count as something left.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
      if (e.is_regular_file())
        out[fs::relative(e.path(), root_).string()] = Read(fs::relative(e.path(), root_).string());
    }
    return out;
  }
};

// Checks that a confirmed entry stays bound to its host file. If LONGNA~1.GL is deleted and the
// aliases were then numbered afresh, LONGNA~2.GL could mean longname3.gl; expecting only
// longname3.gl to be left catches that.
TEST_P(DeleteOnHost, DeletesExactlyTheConfirmedFilesOrRefuses) {
  const HostCase& c = GetParam();
  for (const auto& f : c.files) MakeFile(f, f);
  State.AnimDir = c.animDir;
  // More than a check: this is the first listing, and it must come before the changes. Long Folder
  // Name gets its alias LONGFO~1 here, before Long Folder Aaa, which sorts ahead of it, exists.
  ASSERT_TRUE(machine_.PathExists(std::string(c.animDir) + "\\*.*"));
  Apply(c.before);
  // An empty trigger installs no hook; a search for "" would match the first row of the first
  // frame.
  if (*c.trigger) {
    backend_.onPresent = [&, done = false](const kit::Screen& screen) mutable {
      for (int y = 1; y <= kit::kRows && !done; ++y) {
        if (screen.RowText(y).find(c.trigger) != std::string::npos) {
          done = true;
          Apply(c.whileAsked);
        }
      }
    };
  }
  Script(c.keys);

  RunDeleteScreen();

  EXPECT_EQ(Questions(), c.questions);
  EXPECT_EQ(Files(), c.left);
  EXPECT_EQ(SuccessBeeps(), c.successBeeps);
  auto reports = Dialogs(" Delete Failed ");
  // With no refusal expected there must be no report at all; otherwise exactly one, naming the
  // full DOS path although the question showed the bare name.
  if (*c.refused) {
    ASSERT_EQ(reports.size(), 1u);
    ExpectBoxLines(reports[0], {"", std::string(" Could not delete ") + c.refused, c.reason},
                   "Proceed");
    EXPECT_EQ(ErrorBeeps(), 1);
  } else {
    EXPECT_TRUE(reports.empty());
  }
  EXPECT_TRUE(backend_.Exhausted());
}

// Each constant serves as path and as content: {kL3, kL3} expects longname3.gl untouched,
// {"ANIM/other.gl", kL1} expects longname1.gl alive under its new name.
const char* const kL1 = "ANIM/longname1.gl";
const char* const kL2 = "ANIM/longname2.gl";
const char* const kL3 = "ANIM/longname3.gl";

// C:\ANIM with longname1.gl .. longname3.gl lists LONGNA~1.GL .. LONGNA~3.GL.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteOnHost,
    ::testing::Values(HostCase{"FirstTwoOfThreeAliases",
                               "C:\\ANIM",
                               {kL1, kL2, kL3},
                               {},
                               "",
                               {},
                               {kSpace, kSpace, kEnter, Key('d'), Key('d')},
                               {"LONGNA~1.GL", "LONGNA~2.GL"},
                               {{kL3, kL3}},
                               2,
                               "",
                               ""},
                      HostCase{"LastTwoOfThreeAliases",
                               "C:\\ANIM",
                               {kL1, kL2, kL3},
                               {},
                               "",
                               {},
                               {kDown, kSpace, kSpace, kEnter, Key('d'), Key('d')},
                               {"LONGNA~2.GL", "LONGNA~3.GL"},
                               {{kL1, kL1}},
                               2,
                               "",
                               ""},
                      HostCase{"CaseClash",
                               "C:\\ANIM",
                               {"ANIM/A.GL", "ANIM/a.gl"},
                               {},
                               "",
                               {},
                               {kSpace, kSpace, kEnter, Key('d'), Key('d')},
                               {"A.GL", "A~1.GL"},
                               {},
                               2,
                               "",
                               ""},
                      // Another process removes longname1.gl while LONGNA~2.GL is asked about.
                      HostCase{"SiblingRemovedWhileAsked",
                               "C:\\ANIM",
                               {kL1, kL2, kL3},
                               {},
                               " Really DELETE LONGNA~2.GL ? ",
                               {{Change::kRemove, kL1}},
                               {kDown, kEnter, Key('d')},
                               {"LONGNA~2.GL"},
                               {{kL3, kL3}},
                               1,
                               "",
                               ""},
                      // foo.gl is listed as FOO.GL; a new FOO.GL appears before the answer.
                      HostCase{"NewUpperCaseTwinWhileAsked",
                               "C:\\ANIM",
                               {"ANIM/foo.gl"},
                               {},
                               " Really DELETE FOO.GL ? ",
                               {{Change::kCreate, "ANIM/FOO.GL"}},
                               {kEnter, Key('d')},
                               {"FOO.GL"},
                               {{"ANIM/FOO.GL", "ANIM/FOO.GL"}},
                               1,
                               "",
                               ""},
                      // The host name now stands for another file: nothing is deleted.
                      HostCase{"ReplacedWhileAsked",
                               "C:\\ANIM",
                               {"ANIM/foo.gl", "ANIM/BAR.GL"},
                               {},
                               " Really DELETE FOO.GL ? ",
                               {{Change::kRename, "ANIM/BAR.GL", "ANIM/foo.gl"}},
                               {kDown, kEnter, Key('d'), kEnter},
                               {"FOO.GL"},
                               {{"ANIM/foo.gl", "ANIM/BAR.GL"}},
                               0,
                               "C:\\ANIM\\FOO.GL",
                               " Reason: File not found "},
                      HostCase{"RenamedWhileAsked",
                               "C:\\ANIM",
                               {kL1, kL2},
                               {},
                               " Really DELETE LONGNA~1.GL ? ",
                               {{Change::kRename, kL1, "ANIM/other.gl"}},
                               {kSpace, kSpace, kEnter, Key('d'), kEnter, Key('d')},
                               {"LONGNA~1.GL", "LONGNA~2.GL"},
                               {{"ANIM/other.gl", kL1}},
                               1,
                               "C:\\ANIM\\LONGNA~1.GL",
                               " Reason: File not found "},
                      // The animation folder is an alias; a sibling that sorts before it
                      // appears after it was first listed.
                      HostCase{"AliasedFolderKeepsItsName",
                               "C:\\LONGFO~1",
                               {"Long Folder Name/X.GL", "Long Folder Name/Y.GL"},
                               {{Change::kCreate, "Long Folder Aaa/X.GL"}},
                               "",
                               {},
                               {kSpace, kEnter, Key('d')},
                               {"X.GL"},
                               {{"Long Folder Name/Y.GL", "Long Folder Name/Y.GL"},
                                {"Long Folder Aaa/X.GL", "Long Folder Aaa/X.GL"}},
                               1,
                               "",
                               ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct AnswerCase {
  const char* name;
  std::vector<kit::Event> keys;
  // 3 is the Yes button, 4 the No button.
  uint8_t result;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class ConfirmDeleteAnswers : public DeleteTest, public ::testing::WithParamInterface<AnswerCase> {};

// Calls the prompt alone, without a list, so no file is touched. Enter takes Yes at once, Tab
// first moves to No, and Esc counts as No.
TEST_P(ConfirmDeleteAnswers, MapToDeleteOrKeep) {
  const AnswerCase& c = GetParam();
  State.DeleteName = "A.GL";
  Script(c.keys);

  ConfirmDelete();

  EXPECT_EQ(State.DialogResult, c.result);
  // DeleteConfirmed must follow the button, since the delete screen acts on this flag and not on
  // DialogResult.
  EXPECT_EQ(State.DeleteConfirmed, c.result == 3);
  EXPECT_TRUE(backend_.Exhausted());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ConfirmDeleteAnswers,
    ::testing::Values(AnswerCase{"Enter", {kEnter}, 3}, AnswerCase{"d", {Key('d')}, 3},
                      AnswerCase{"D", {Key('D')}, 3}, AnswerCase{"F10", {Key(key::kF10)}, 3},
                      AnswerCase{"k", {Key('k')}, 4}, AnswerCase{"K", {Key('K')}, 4},
                      AnswerCase{"Esc", {kEsc}, 4},
                      AnswerCase{"TabEnter", {Key(key::kTab), kEnter}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeleteTest, TheQuestionSoundsItsToneAndShowsItsTexts) {
  State.DeleteName = "A.GL";
  backend_.Push(kEsc);

  ConfirmDelete();

  ASSERT_GE(speaker_.tones.size(), 2u);
  EXPECT_EQ(speaker_.tones[0], (std::pair{400, 50}));
  // Silence() is recorded as the pair 0, 0; it has to follow the tone, or the speaker would go on
  // sounding.
  EXPECT_EQ(speaker_.tones[1], (std::pair{0, 0}));
  int shown = FirstFrameWith(" Are you Sure? ");
  ASSERT_GE(shown, 0);
  const kit::Screen& s = backend_.frames[shown];
  std::string all;
  for (int y = 1; y <= kit::kRows; ++y) all += s.RowText(y) + "\n";
  EXPECT_NE(all.find(" Really DELETE A.GL ? "), std::string::npos) << all;
  // The button is written " Yes. ~D~elete "; the tildes only mark the hot letter and must not
  // reach the screen.
  EXPECT_NE(all.find(" Yes. Delete "), std::string::npos) << all;
  EXPECT_NE(all.find(" No! Keep that file! "), std::string::npos) << all;
  // 46 is the length of the expected text, so the status line has to start at exactly this column.
  EXPECT_EQ(s.Text(17, 25, 46), "Keys: Enter or 'd'= Delete   'k' or Esc = Keep");
}

}  // namespace
}  // namespace browse::testing
