/*
 * Drives the file list with scripted events and compares its entries, tags, highlight, paths and
 * screen cells with expected values. ListTest puts a temporary folder behind drive C: and builds
 * the context from a scripted backend and a recording speaker. A test creates files, changes
 * directory and calls Fill, in most cases then Sort; where the window matters it queues events,
 * calls Run and reads the frames the backend kept. The helper tests need none of this and call the
 * splitting, sorting and formatting functions directly. Table-driven suites share one test body,
 * so a new case is just another row.
 */
#include "kit/file_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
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
using Type = Event::Type;

// A temporary folder as drive C:, the scripted backend and a list on it.
class ListTest : public dos::testing::TempDrive {
 protected:
  void SetUp() override {
    TempDrive::SetUp();
    // A failed ASSERT in the base SetUp leaves just that function, so without this check the code
    // would go on to use a drive that was not set up.
    if (HasFatalFailure()) return;
    ASSERT_EQ(machine_.SetCurrentDrive('C'), dos::kOk);
  }
  // Creates a file below C: ("ANIM/A.GL"), its folders too.
  void File(const std::string& rel,
            fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    // The two bytes "GL" are the content, so the list shows these files with size 2; the detail
    // line test relies on that.
    MakeFile(rel, "GL", static_cast<mode_t>(perms));
  }
  // ASSERT_EQ returns from Cd alone: a failure is recorded, but the calling test carries on with
  // its next statement.
  void Cd(const std::string& dosPath) { ASSERT_EQ(machine_.ChDirAndDrive(dosPath), dos::kOk); }
  // Entries are numbered from 1, so the loop includes Count() itself; an empty list gives an empty
  // vector.
  static std::vector<std::string> Names(const FileList& list) {
    std::vector<std::string> out;
    for (int32_t n = 1; n <= list.Count(); ++n) out.push_back(list.Name(n));
    return out;
  }
  static std::vector<int32_t> TaggedNumbers(const FileList& list) {
    std::vector<int32_t> out;
    for (int32_t n = 1; n <= list.Count(); ++n)
      if (list.Tagged(n)) out.push_back(n);
    return out;
  }
  // Queues events in the order Run will take them, so call it before Run. A later push adds to the
  // end, which is how the Keys test appends its closing Esc.
  void Script(const std::vector<Event>& events) {
    for (const Event& e : events) backend_.Push(e);
  }
  // The last screen the list showed before it ended.
  const Screen& LastFrame() const { return backend_.frames.back(); }

  ScriptedBackend backend_;
  RecordingSpeaker speaker_;
  // Has to stay below backend_ and speaker_: members are initialised in declaration order, and the
  // context is built from both.
  Context ctx_{backend_, speaker_};
};

// --- pure helpers ---

TEST(ListHelpers, SplitMasksIgnoresExtraBlanks) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"*.GL *.EXE", {"*.GL", "*.EXE"}},
      {"  *.GL   *.EXE ", {"*.GL", "*.EXE"}},
      {"C:\\ANIM\\*.GL C:\\ANIM\\*.EXE ", {"C:\\ANIM\\*.GL", "C:\\ANIM\\*.EXE"}},
      {"", {}},
      {"   ", {}},
  };
  for (const auto& [masks, words] : cases) EXPECT_EQ(SplitMasks(masks), words) << masks;
}

TEST(ListHelpers, MaskFolderKeepsItsSeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {"*.GL", ""},     {"C:\\ANIM\\*.GL", "C:\\ANIM\\"}, {"C:*.GL", "C:"},
      {"\\*.GL", "\\"}, {"ANIM\\X\\*.*", "ANIM\\X\\"},
  };
  for (const auto& [mask, folder] : cases) EXPECT_EQ(MaskFolder(mask), folder) << mask;
}

// Gives each name the archive attribute alone, so that no entry counts as a directory and the
// given order by itself decides the result.
std::vector<std::string> SortedNames(std::vector<std::string> names, const FileList::Order& o) {
  std::vector<ListEntry> entries;
  for (auto& n : names) entries.push_back({{n, dos::attr::kArchive}, false});
  SortEntries(entries, o);
  std::vector<std::string> out;
  for (auto& e : entries) out.push_back(e.entry.name);
  return out;
}

TEST(ListHelpers, OrdersCompareNamePartAndExtensionOnByteValues) {
  const std::vector<std::string> names = {"INTRO.GL", "DEMO.GL", "DEMO.EXE", "A1.GL",   "A.GL",
                                          "_X.GL",    "Z",       "A.G",      "B~1.EXE", "B.EXE"};
  // '1' < 'A' < 'Z' < '_' < '~'; a shorter part before a longer one it begins.
  EXPECT_EQ(SortedNames(names, NameThenExtension),
            (std::vector<std::string>{"A.G", "A.GL", "A1.GL", "B.EXE", "B~1.EXE", "DEMO.EXE",
                                      "DEMO.GL", "INTRO.GL", "Z", "_X.GL"}));
  // The extension is compared first and a missing one counts as empty, so Z leads, followed by
  // .EXE, .G and .GL. Within one extension the name part decides: A.GL stands before A1.GL.
  EXPECT_EQ(SortedNames(names, ExtensionThenName),
            (std::vector<std::string>{"Z", "B.EXE", "B~1.EXE", "DEMO.EXE", "A.G", "A.GL", "A1.GL",
                                      "DEMO.GL", "INTRO.GL", "_X.GL"}));
  // A null order is allowed and means name first, then extension.
  EXPECT_EQ(SortedNames(names, nullptr), SortedNames(names, NameThenExtension));
}

// Files and directories are mixed on input; each group comes out sorted in itself, the directories
// in front. ZDIR therefore precedes A.GL, although its name is the greater one.
TEST(ListHelpers, SortKeepsDirectoriesFirst) {
  std::vector<ListEntry> entries = {{{"B.GL", 0x20}, false},
                                    {{"ZDIR", 0x10}, false},
                                    {{"A.GL", 0x20}, false},
                                    {{"..", 0x10}, false},
                                    {{"ADIR", 0x10}, false}};
  SortEntries(entries, NameThenExtension);
  std::vector<std::string> names;
  for (auto& e : entries) names.push_back(e.entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"..", "ADIR", "ZDIR", "A.GL", "B.GL"}));
}

// The words are packed as DOS directory entries hold them. The date has the year since 1980 from
// bit 9, the month from bit 5 and the day below: 16 stands for 1996. The time has hours from bit
// 11, minutes from bit 5 and seconds halved, so 15 stands for 30 seconds, which the line does not
// show.
TEST(ListHelpers, DetailLineNamesSizeDateTimeAndAttributes) {
  // 1996-03-07 14:05:30
  const uint16_t date = (16 << 9) | (3 << 5) | 7, time = (14 << 11) | (5 << 5) | 15;
  // Layout: a blank, the name in 12 columns, a blank, the size right-aligned in 10, then date,
  // time and attributes, each after two blanks. 0x21 is read-only (0x01) plus archive (0x20),
  // hence R--A.
  EXPECT_EQ(DetailLine({"DEMO.GL", 0x21, 123456, date, time}),
            " DEMO.GL          123456  03-07-96  14:05  R--A");
  EXPECT_EQ(DetailLine({"SUB", 0x10, 0, date, time}),
            " SUB               <DIR>  03-07-96  14:05  ----");
  // The largest 32-bit size has ten digits and just fills its column. 0x26 combines hidden, system
  // and archive, so only the R position shows a dash.
  EXPECT_EQ(DetailLine({"BIG.EXE", 0x26, 4294967295u, date, time}),
            " BIG.EXE      4294967295  03-07-96  14:05  -HSA");
}

// --- filling and order ---

struct FillCase {
  const char* name;
  const char* cwd;
  const char* masks;
  // Passed to Fill as the attributes to search for. 0x3F includes the directory bit 0x10; 0x27
  // lacks it, and the directories then stay out of the list.
  uint8_t attrMask;
  bool extensionFirst;
  std::vector<std::string> names;
  // What ListDir() must return: the current directory with a closing backslash when the masks are
  // bare, an empty string when they name a folder themselves.
  const char* listDir;
};
// GoogleTest finds this overload by argument lookup and prints the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class Filling : public ListTest, public ::testing::WithParamInterface<FillCase> {
 protected:
  // The base SetUp has to come first, since the files below are created on the drive it prepares.
  // The files are made out of alphabetical order, B.GL before A.GL, and the expected lists are
  // sorted.
  void SetUp() override {
    ListTest::SetUp();
    for (const char* f :
         {"ANIM/B.GL", "ANIM/A.GL", "ANIM/C.EXE", "ANIM/DEMO.GL", "ANIM/DEMO.EXE", "ANIM/NOTE.TXT"})
      File(f);
    File("ANIM/RO.GL", fs::perms::owner_read);  // read-only
    MakeDir("ANIM/SUB.GL");                     // a directory that *.GL matches
    MakeDir("ANIM/ZDIR");
    MakeDir("ANIM/.HDIR.GL");  // a hidden directory: not attribute 0x10 exactly
    MakeDir("EMPTY");
  }
};

TEST_P(Filling, ListsDirectoriesFirstThenFilesInOrder) {
  const FillCase& c = GetParam();
  Cd(c.cwd);
  FileList list(ctx_, machine_);
  // The order is stored in the list and used by Sort, so it has to be set before Sort is called.
  if (c.extensionFirst) list.SetOrder(ExtensionThenName);
  list.Fill(c.masks, c.attrMask);
  list.Sort();

  EXPECT_EQ(Names(list), c.names);
  EXPECT_EQ(list.ListDir(), c.listDir);
  // A filled list starts with its first entry highlighted; 0 means there is none, and goes with an
  // empty list alone.
  EXPECT_EQ(list.Highlighted(), c.names.empty() ? 0 : 1);
  EXPECT_TRUE(TaggedNumbers(list).empty());
  // Checks the directory flag of each entry, not just its place. SUB.GL matters here: its name
  // looks like that of a file, so only the attribute can tell.
  for (const ListEntry& e : list.Entries())
    EXPECT_EQ(e.IsDirectory(),
              e.entry.name == ".." || e.entry.name == "SUB.GL" || e.entry.name == "ZDIR")
        << e.entry.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Filling,
    ::testing::Values(
        FillCase{"TwoMasks",
                 "C:\\ANIM",
                 "*.GL *.EXE",
                 0x3F,
                 false,
                 {"SUB.GL", "A.GL", "B.GL", "C.EXE", "DEMO.EXE", "DEMO.GL", "RO.GL"},
                 "C:\\ANIM\\"},
        FillCase{"ExtraBlanks",
                 "C:\\ANIM",
                 "  *.GL   *.EXE ",
                 0x3F,
                 false,
                 {"SUB.GL", "A.GL", "B.GL", "C.EXE", "DEMO.EXE", "DEMO.GL", "RO.GL"},
                 "C:\\ANIM\\"},
        FillCase{"MasksWithADirectory",
                 "C:\\",
                 "C:\\ANIM\\*.GL C:\\ANIM\\*.EXE ",
                 0x3F,
                 false,
                 {"SUB.GL", "A.GL", "B.GL", "C.EXE", "DEMO.EXE", "DEMO.GL", "RO.GL"},
                 ""},
        FillCase{"RelativeFolderSetsNoListDir",
                 "C:\\",
                 "ANIM\\*.EXE",
                 0x3F,
                 false,
                 {"C.EXE", "DEMO.EXE"},
                 ""},
        FillCase{"DotDotKeptDotSkipped",
                 "C:\\ANIM",
                 "*.*",
                 0x3F,
                 false,
                 {"..", "SUB.GL", "ZDIR", "A.GL", "B.GL", "C.EXE", "DEMO.EXE", "DEMO.GL",
                  "NOTE.TXT", "RO.GL"},
                 "C:\\ANIM\\"},
        // Two masks that match the same files list them twice, as two DOS
        // searches would; the directory stands once.
        FillCase{"OverlappingMasks",
                 "C:\\ANIM",
                 "*.GL *.G?",
                 0x3F,
                 false,
                 {"SUB.GL", "A.GL", "A.GL", "B.GL", "B.GL", "DEMO.GL", "DEMO.GL", "RO.GL", "RO.GL"},
                 "C:\\ANIM\\"},
        FillCase{"ExtensionOrder",
                 "C:\\ANIM",
                 "*.GL *.EXE",
                 0x3F,
                 true,
                 {"SUB.GL", "C.EXE", "DEMO.EXE", "A.GL", "B.GL", "DEMO.GL", "RO.GL"},
                 "C:\\ANIM\\"},
        FillCase{"NoDirectoryBitNoDirectories",
                 "C:\\ANIM",
                 "*.*",
                 0x27,
                 false,
                 {"A.GL", "B.GL", "C.EXE", "DEMO.EXE", "DEMO.GL", "NOTE.TXT", "RO.GL"},
                 "C:\\ANIM\\"},
        FillCase{"RootGetsNoSecondBackslash", "C:\\", "*.GL", 0x3F, false, {}, "C:\\"},
        FillCase{"EmptyFolder", "C:\\EMPTY", "*.GL *.EXE", 0x3F, false, {}, "C:\\EMPTY\\"},
        FillCase{"MissingFolder", "C:\\", "C:\\NONE\\*.GL", 0x3F, false, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Looks at attributes only: the dot file must be found by *.GL despite its lower-case name and
// must carry the hidden bit, but the name it is listed under is not checked.
TEST_F(ListTest, ListsHiddenAndReadOnlyFilesWithTheirAttributes) {
  File("HID/.secret.gl");
  File("HID/RO.GL", fs::perms::owner_read);
  File("HID/PLAIN.GL");
  Cd("C:\\HID");
  FileList list(ctx_, machine_);
  list.Fill("*.GL", dos::attr::kAny);
  list.Sort();

  ASSERT_EQ(list.Count(), 3);
  int hidden = 0, readOnly = 0;
  // Counts the entries that carry each bit, so the result depends neither on their order nor on
  // other bits being set beside these.
  for (const ListEntry& e : list.Entries()) {
    hidden += (e.entry.attr & dos::attr::kHidden) != 0;
    readOnly += (e.entry.attr & dos::attr::kReadOnly) != 0;
  }
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(readOnly, 1);
}

// --- the window ---

TEST_F(ListTest, DrawsNamesMarksAndDetailInsideItsFrame) {
  File("ANIM/A.GL");
  File("ANIM/B.GL");
  MakeDir("ANIM/SUB.GL");
  Cd("C:\\ANIM");
  FileList list(ctx_, machine_);
  list.SetTitle(" Tag or Choose a File ");
  list.Fill("*.GL", dos::attr::kAny);
  list.Sort();
  Script({Key(key::kDown), Key(key::kSpace)});  // tag A.GL; the highlight moves to B.GL
  list.Run();

  const Screen& s = LastFrame();
  const WindowColours colours = ListColours(false);
  const ListLook look = ListLookOf(colours, false);
  // The frame spans columns 10 to 71 and rows 5 to 20. Inside are four list columns of 15 cells,
  // starting at 11, 26, 41 and 56, then the separator in row 18 and the detail line in row 19.
  EXPECT_EQ(s.At(10, 5).ch, 0xDA);
  EXPECT_EQ(s.At(71, 20).ch, 0xD9);
  // The title is centred: 62 columns of frame less 22 of title leave 20 on either side, and 10 +
  // 20 = 30.
  EXPECT_EQ(s.Text(30, 5, 22), " Tag or Choose a File ");
  // Entries down the first column: a mark, a blank, the name in 12, a blank.
  EXPECT_EQ(s.Text(11, 6, 15), "  SUB.GL       ");
  // The first cell of an entry holds the tag mark, and only the tagged A.GL has one.
  EXPECT_EQ(s.Text(11, 7, 15), "\xFB A.GL         ");
  EXPECT_EQ(s.Text(11, 8, 15), "  B.GL         ");
  EXPECT_EQ(s.Text(11, 9, 15), std::string(15, ' '));
  // Column 13 is the first letter of a name. Row 6 shows the directory colour, row 7 the plain one
  // although A.GL is tagged, and row 8 the bar of the highlighted entry.
  EXPECT_EQ(s.At(13, 6).attr, look.dir);
  EXPECT_EQ(s.At(13, 7).attr, look.body);
  EXPECT_EQ(s.At(13, 8).attr, look.bar);
  // Without these two checks the colour tests above would also pass if the looks were all the
  // same.
  EXPECT_NE(look.dir, look.body);
  EXPECT_NE(look.bar, look.body);
  // The separator joins the frame; the detail line describes B.GL.
  EXPECT_EQ(s.At(10, 18).ch, 0xC3);
  EXPECT_EQ(s.At(40, 18).ch, 0xC4);
  EXPECT_EQ(s.At(71, 18).ch, 0xB4);
  // The first 24 cells of the detail line: a blank, B.GL padded to 12, a blank, and the size 2 at
  // the right end of its ten columns.
  EXPECT_EQ(s.Text(11, 19, 24), " B.GL" + std::string(8, ' ') + " " + std::string(9, ' ') + "2");
  // The attributes begin 43 cells into the detail line, after 24 cells for name and size and 19
  // for date, time and their gaps: 11 + 43 = 54.
  EXPECT_EQ(s.Text(54, 19, 4), "---A");
  EXPECT_EQ(s.Shape(), CursorShape::kHidden);
  // Removing the window restores what was beneath.
  EXPECT_EQ(ctx_.screen, Screen());
}

TEST_F(ListTest, NamesRunDownTwelveRowsThenIntoTheNextColumn) {
  // Adding 100 keeps the numbers at three digits, so sorting by name is the same as sorting by
  // number and entry n is F(100+n).
  for (int i = 1; i <= 30; ++i) File("MANY/F" + std::to_string(100 + i) + ".GL");
  Cd("C:\\MANY");
  FileList list(ctx_, machine_);
  list.Fill("*.GL", dos::attr::kAny);
  list.Sort();
  list.Run();

  const Screen& s = LastFrame();
  // Names start two cells into their column, at 13, 28, 43 and 58. Thirty entries fill 12 + 12 + 6
  // rows, so F112 ends the first column in row 17, F113 starts the second and F130 stands in row
  // 11 of the third.
  EXPECT_EQ(s.Text(13, 6, 8), "F101.GL ");
  EXPECT_EQ(s.Text(13, 17, 8), "F112.GL ");
  EXPECT_EQ(s.Text(28, 6, 8), "F113.GL ");
  EXPECT_EQ(s.Text(43, 11, 8), "F130.GL ");
  EXPECT_EQ(s.Text(58, 6, 8), "        ");
  EXPECT_EQ(s.At(71, 6).ch, 0xB3);  // no arrows: everything fits
  EXPECT_EQ(s.At(71, 17).ch, 0xB3);
}

TEST_F(ListTest, ScrollsByColumnsWhenMoreThanAPageIsListed) {
  // A page holds 4 columns of 12, that is 48 entries, so 100 files are more than two pages.
  for (int i = 1; i <= 100; ++i) File("MANY/F" + std::to_string(100 + i) + ".GL");
  Cd("C:\\MANY");
  FileList list(ctx_, machine_);
  list.Fill("*.GL", dos::attr::kAny);
  list.Sort();
  Script({Key(key::kEnd)});
  list.Run();

  // Entry 100 stands in column 9 of 9: the page shows columns 6 to 9.
  const Screen& s = LastFrame();
  // Column 6 starts with entry 5 * 12 + 1 = 61, hence F161. Entry 100 is the fourth of column 9,
  // in row 9 of the last visible column.
  EXPECT_EQ(s.Text(13, 6, 7), "F161.GL");
  EXPECT_EQ(s.Text(58, 9, 7), "F200.GL");
  EXPECT_EQ(s.At(58, 9).attr, ListLookOf(ListColours(false), false).bar);
  EXPECT_EQ(s.At(71, 6).ch, 0x18);   // more before
  EXPECT_EQ(s.At(71, 17).ch, 0xB3);  // nothing after
  // The first frame was drawn before End was handled: it shows entries 1 to 48, so the lower arrow
  // must say that more follow.
  EXPECT_EQ(backend_.frames.front().At(71, 17).ch, 0x19);
}

// With no entries the highlight is 0, and asking for entry 1 must give false or an empty string
// instead of reading past the end. The double click lands on the "No Files" text, which is no
// entry and must not be accepted.
TEST_F(ListTest, AnEmptyListShowsNoFilesAndCanBeNeitherTaggedNorChosen) {
  MakeDir("EMPTY");
  Cd("C:\\EMPTY");
  FileList list(ctx_, machine_);
  list.Fill("*.GL *.EXE", dos::attr::kAny);
  list.Sort();
  Script(
      {Key(key::kSpace), Key(key::Alt('T')), Key(key::kDown), DoubleClick(13, 6), Key(key::kEsc)});
  list.Run();

  EXPECT_EQ(list.HowEnded(), FileList::End::kEscaped);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Highlighted(), 0);
  EXPECT_FALSE(list.Tagged(1));
  EXPECT_EQ(list.Name(1), "");
  EXPECT_EQ(list.HighlightedPath(), "");
  // The whole script was taken, so none of the four events before Esc ended the list.
  EXPECT_TRUE(backend_.Exhausted());
  const Screen& s = LastFrame();
  EXPECT_EQ(s.Text(11, 6, 15), "  No Files     ");
  EXPECT_EQ(s.Text(11, 7, 15), std::string(15, ' '));
  EXPECT_EQ(s.Text(11, 19, 24), " No matching files found");
}

// Enter and F10 end an empty list as they end any other: the caller finds no
// entries and shows or deletes nothing.
TEST_F(ListTest, EnterOrF10EndsAnEmptyList) {
  MakeDir("EMPTY");
  Cd("C:\\EMPTY");
  for (int k : {key::kEnter, key::kF10}) {
    // Each key gets a list of its own, because a finished run leaves its result in the list. Sort
    // is not needed with nothing to order.
    FileList list(ctx_, machine_);
    list.Fill("*.GL *.EXE", dos::attr::kAny);
    Script({Key(k)});
    list.Run();
    EXPECT_EQ(list.HowEnded(), FileList::End::kAccepted) << k;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.HighlightedPath(), "");
    EXPECT_TRUE(backend_.Exhausted());
  }
}

// --- keys ---

struct KeyCase {
  const char* name;
  int files;
  // Without the closing key when the case ends with Esc: the test pushes that one itself. A case
  // that accepts must contain its own Enter, F10 or double click.
  std::vector<Event> events;
  // Counted from 1, and used a second time to work out the expected path, so it must not be 0
  // here.
  int32_t highlighted;
  std::vector<int32_t> tagged;
  FileList::End end;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class Keys : public ListTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Keys, MoveTagAndEnd) {
  const KeyCase& c = GetParam();
  for (int i = 1; i <= c.files; ++i) File("MANY/F" + std::to_string(100 + i) + ".GL");
  Cd("C:\\MANY");
  FileList list(ctx_, machine_);
  list.Fill("*.GL", dos::attr::kAny);
  list.Sort();
  Script(c.events);
  // Added after the case's own events, so Esc is the last thing the list sees.
  if (c.end == FileList::End::kEscaped) backend_.Push(Key(key::kEsc));
  list.Run();

  EXPECT_EQ(list.HowEnded(), c.end);
  EXPECT_EQ(list.Highlighted(), c.highlighted);
  EXPECT_EQ(TaggedNumbers(list), c.tagged);
  // Entry n is the file F(100+n): highlight 25 must give C:\MANY\F125.GL.
  EXPECT_EQ(list.HighlightedPath(), "C:\\MANY\\F" + std::to_string(100 + c.highlighted) + ".GL");
  // Shows that the list ended on the last event and not on an earlier one, which would leave
  // events in the queue.
  EXPECT_TRUE(backend_.Exhausted());
}

// These are ways for a list to end, shortened for the table. Take care not to confuse this kEsc
// with key::kEsc, the key itself.
const auto kEsc = FileList::End::kEscaped;
const auto kAccepted = FileList::End::kAccepted;
Event K(int code) { return Key(code); }

// Right adds 12: 1, 13, 25, and stays at 25 since no column follows. From 9 it goes to 21, then 33
// is past the end, but a third column exists and the last entry, 30, is taken. Page keys move by
// 48: 1, 49, 97, 49. The wheel goes 1, 4, 7, 4, and from 100 to 97. Click(28, 8) is the third row
// of the second column, 12 + 3 = 15. The cells clicked without effect are an empty column, the
// separator and a place outside the window.
INSTANTIATE_TEST_SUITE_P(
    Table, Keys,
    ::testing::Values(
        KeyCase{"DownUp", 30, {K(key::kDown), K(key::kDown), K(key::kUp)}, 2, {}, kEsc},
        KeyCase{"UpAtTheTopStays", 30, {K(key::kUp)}, 1, {}, kEsc},
        KeyCase{"DownAtTheEndStays", 3, {K(key::kDown), K(key::kDown), K(key::kDown)}, 3, {}, kEsc},
        KeyCase{
            "RightByAColumn", 30, {K(key::kRight), K(key::kRight), K(key::kRight)}, 25, {}, kEsc},
        KeyCase{"RightIntoAShorterLastColumn",
                30,
                {K(key::kPgUp), K(key::kDown), K(key::kDown), K(key::kDown), K(key::kDown),
                 K(key::kDown), K(key::kDown), K(key::kDown), K(key::kDown), K(key::kRight),
                 K(key::kRight)},
                30,
                {},
                kEsc},
        KeyCase{"LeftInTheFirstColumnStays", 30, {K(key::kDown), K(key::kLeft)}, 2, {}, kEsc},
        KeyCase{"LeftByAColumn", 30, {K(key::kRight), K(key::kDown), K(key::kLeft)}, 2, {}, kEsc},
        KeyCase{"PgDnPgUp", 100, {K(key::kPgDn), K(key::kPgDn), K(key::kPgUp)}, 49, {}, kEsc},
        KeyCase{"PgDnStopsAtTheLast", 30, {K(key::kPgDn)}, 30, {}, kEsc},
        KeyCase{"EndHome", 30, {K(key::kEnd), K(key::kHome)}, 1, {}, kEsc},
        KeyCase{"SpaceTagsAndMovesOn", 30, {K(key::kSpace), K(key::kSpace)}, 3, {1, 2}, kEsc},
        KeyCase{"SpaceOnTheLastStaysThere", 30, {K(key::kEnd), K(key::kSpace)}, 30, {30}, kEsc},
        KeyCase{"SpaceUntagsATaggedEntry",
                30,
                {K(key::kSpace), K(key::kUp), K(key::kSpace)},
                2,
                {},
                kEsc},
        KeyCase{"AltTTagsAll", 3, {K(key::Alt('T'))}, 1, {1, 2, 3}, kEsc},
        KeyCase{
            "AltUUntagsAll", 3, {K(key::kSpace), K(key::Alt('T')), K(key::Alt('U'))}, 2, {}, kEsc},
        KeyCase{"EnterOnAFileAccepts",
                30,
                {K(key::kDown), K(key::kSpace), K(key::kEnter)},
                3,
                {2},
                kAccepted},
        KeyCase{"F10Accepts", 30, {K(key::kEnd), K(key::kF10)}, 30, {}, kAccepted},
        KeyCase{"EscKeepsTags", 30, {K(key::kSpace)}, 2, {1}, kEsc},
        KeyCase{"ClickOnAFileMovesTheHighlight", 30, {Click(28, 8)}, 15, {}, kEsc},
        KeyCase{"ClickOnEmptyCellsDoesNothing",
                30,
                {Click(58, 6), Click(28, 18), Click(5, 5)},
                1,
                {},
                kEsc},
        // The wheel: three entries a notch, stopping at either end.
        KeyCase{"WheelDownAndUp",
                30,
                {Wheel(1, 30, 10), Wheel(1, 30, 10), Wheel(-1, 30, 10)},
                4,
                {},
                kEsc},
        KeyCase{"WheelStopsAtTheEnds", 5, {Wheel(1, 30, 10), Wheel(1, 30, 10)}, 5, {}, kEsc},
        KeyCase{"WheelUpAtTheTopStays", 30, {Wheel(-1, 30, 10)}, 1, {}, kEsc},
        KeyCase{"WheelScrollsTheColumns", 100, {K(key::kEnd), Wheel(-1, 30, 10)}, 97, {}, kEsc},
        KeyCase{"DoubleClickOnAFileAccepts",
                30,
                {Click(13, 9), Release(13, 9), DoubleClick(13, 9)},
                4,
                {},
                kAccepted}),
    [](const auto& info) { return std::string(info.param.name); });

// The mark fills columns 11 to 13 of the top frame line, and the click hits its middle. Sort can
// be left out because there is one entry only.
TEST_F(ListTest, TheCloseMarkCancels) {
  File("ANIM/A.GL");
  Cd("C:\\ANIM");
  FileList list(ctx_, machine_);
  list.Fill("*.GL", dos::attr::kAny);
  Script({Key(key::kSpace), Click(12, 5)});
  list.Run();

  EXPECT_EQ(list.HowEnded(), FileList::End::kClosed);
  // Closing has an end value of its own, yet Escaped() is true for it as well, so a caller that
  // only asks whether the user cancelled needs no second check.
  EXPECT_TRUE(list.Escaped());
  EXPECT_TRUE(backend_.Exhausted());
  EXPECT_EQ(backend_.frames.front().Text(11, 5, 3), "[\xFE]");
}

// --- changing directory inside the list ---

struct DirCase {
  const char* name;
  const char* masks;
  // Has to end the list itself, with Esc or with Enter on a file; the test appends nothing.
  std::vector<Event> events;
  std::vector<std::string> names;  // listed when the list ended
  const char* highlightedPath;
};
void PrintTo(const DirCase& c, std::ostream* os) { *os << c.name; }

class DirectoryChange : public ListTest, public ::testing::WithParamInterface<DirCase> {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    File("ANIM/A.GL");
    File("ANIM/SUB/S1.GL");
    File("ANIM/SUB/S2.GL");
    File("ANIM/SUB/DEEP/D.GL");
    File("TOP.GL");
    File("WORK/W.GL");
    Cd("C:\\WORK");
    // The last change decides: C:\ANIM is where the list starts and what the test expects to find
    // restored.
    Cd("C:\\ANIM");
  }
};

TEST_P(DirectoryChange, ListsTheNewFolderWithTheSameMasksAndRestoresTheOldOne) {
  const DirCase& c = GetParam();
  std::string d = MountExtra('D');
  fs::create_directories(d + "/DSUB/INNER");
  // Gives D: a current directory other than its root, so that the check after the run can tell a
  // restored directory from one left at D:\.
  ASSERT_EQ(machine_.ChDir("D:\\DSUB"), dos::kOk);
  FileList list(ctx_, machine_);
  list.Fill(c.masks, dos::attr::kAny);
  list.Sort();
  Script(c.events);
  list.Run();

  EXPECT_EQ(Names(list), c.names);
  EXPECT_TRUE(TaggedNumbers(list).empty());  // tags are lost with the folder
  EXPECT_EQ(list.HighlightedPath(), c.highlightedPath);
  // The list may have walked to other folders and drives, but afterwards the current drive and the
  // directory of each drive must be as before, D: included.
  EXPECT_EQ(machine_.CurrentDrive(), 'C');
  EXPECT_EQ(machine_.CurrentDir(), "C:\\ANIM");
  EXPECT_EQ(machine_.CurrentDir('D'), "D:\\DSUB");
  EXPECT_TRUE(backend_.Exhausted());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryChange,
    ::testing::Values(
        DirCase{"EnterOnADirectory",
                "*.*",
                {Key(key::kSpace), Key(key::kUp), Key(key::kDown), Key(key::kEnter),
                 Key(key::kDown), Key(key::kDown), Key(key::kDown), Key(key::kEnter)},
                {"..", "DEEP", "S1.GL", "S2.GL"},
                "C:\\ANIM\\SUB\\S2.GL"},
        DirCase{"DotDotGoesUp",
                "*.*",
                {Key(key::kEnter), Key(key::kEnd), Key(key::kEsc)},
                {"ANIM", "WORK", "TOP.GL"},
                "C:\\TOP.GL"},
        DirCase{"ClickOnADirectory",
                "*.*",
                {Click(13, 7), Release(13, 7), DoubleClick(13, 7), Key(key::kEsc)},
                {"..", "DEEP", "S1.GL", "S2.GL"},
                "C:\\ANIM\\SUB\\.."},
        DirCase{"TwoLevelsDown",
                "*.GL *.*",
                {Key(key::kDown), Key(key::kEnter), Key(key::kDown), Key(key::kEnter),
                 Key(key::kEnd), Key(key::kEnter)},
                {"..", "D.GL", "D.GL"},
                "C:\\ANIM\\SUB\\DEEP\\D.GL"},
        // D:'s directory is D:\DSUB; ".." there goes to D:\, whose directory stays restored.
        DirCase{"AnotherDrive", "D:*.*", {Key(key::kEnter), Key(key::kEsc)}, {"DSUB"}, "DSUB"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kit
