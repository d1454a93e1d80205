#include "core/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/shell_fixture.h"

namespace core {
namespace {

using testing::CrLf;
using testing::ShellTest;

class SettingsTest : public ShellTest {};

const char* kWarning = "Do NOT mess with this file! You'll easily crash FlikDeck...";

std::string File(const std::string& anim, const std::string& shell, const std::string& startup) {
  return CrLf({kWarning, "GL-directory....:", anim, "Path to FLIKDECK: ", shell,
               "Startup.........:", startup});
}

TEST_F(SettingsTest, MissingFileIsCreatedEmpty) {
  ReadSettings();
  EXPECT_EQ(Read("FDK/FLIKDECK.CNF"), File("", "", " "));
  // The seven texts have 59 + 17 + 0 + 18 + 0 + 17 + 1 = 112 characters, and seven CR LF pairs add
  // 14.
  EXPECT_EQ(Read("FDK/FLIKDECK.CNF").size(), 126u);
  EXPECT_TRUE(State.AnimDir.empty());
  EXPECT_TRUE(State.ShellDir.empty());
  EXPECT_TRUE(State.StartupList.empty());
  EXPECT_TRUE(State.FileFailures.empty());
}

TEST_F(SettingsTest, ReadsValuesByLineNumber) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string anim, shell, startup;
  };
  const std::string longLine(300, 'A');
  const Case cases[] = {
      {"as written", File("C:\\ANIMS", "C:\\FDK", "TAGLIST"), "C:\\ANIMS", "C:\\FDK", "TAGLIST"},
      {"a 300-character line 3 keeps 255 and line 5 is still line 5",
       File(longLine, "C:\\FDK", "DIRLIST"), std::string(255, 'A'), "C:\\FDK", "DIRLIST"},
      {"three lines", CrLf({"x", "y", "C:\\ANIMS"}), "C:\\ANIMS", "", ""},
      {"blanks stay part of the values", File(" C:\\A ", "C:\\FDK ", "DIRLIST "), " C:\\A ",
       "C:\\FDK ", "DIRLIST "},
      {"labels are never looked at", CrLf({"", "", "D:\\X", "", "D:\\Y", "", "dirlist"}), "D:\\X",
       "D:\\Y", "dirlist"},
      {"Ctrl-Z ends the file", CrLf({"a", "b", "C:\\ANIMS", "c"}) + "\x1a" + "C:\\FDK\r\n",
       "C:\\ANIMS", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    MakeFile("FDK/FLIKDECK.CNF", c.bytes);
    ReadSettings();
    EXPECT_EQ(State.AnimDir.str(), c.anim);
    EXPECT_EQ(State.ShellDir.str(), c.shell);
    EXPECT_EQ(State.StartupList.str(), c.startup);
    EXPECT_EQ(Read("FDK/FLIKDECK.CNF"), c.bytes);  // reading never rewrites
  }
}

TEST_F(SettingsTest, LineSevenComesFromTheFlags) {
  struct Case {
    bool dir, tag;
    const char* line7;
  };
  // With both flags set the directory list wins, since WriteSettings tests it first.
  const Case cases[] = {{true, false, "DIRLIST"},
                        {true, true, "DIRLIST"},
                        {false, true, "TAGLIST"},
                        {false, false, " "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line7);
    State.AnimDir = "C:\\ANIMS";
    State.ShellDir = "C:\\FDK";
    State.StartupList = "TAGLIST";  // never written back as such
    State.DirListActive = c.dir;
    State.TagListActive = c.tag;
    WriteSettings();
    EXPECT_EQ(Read("FDK/FLIKDECK.CNF"), File("C:\\ANIMS", "C:\\FDK", c.line7));
  }
}

TEST_F(SettingsTest, ReadOnlyFileIsRewrittenAndEndsArchiveOnly) {
  MakeFile("FDK/FLIKDECK.CNF", File("OLD", "OLD", " "));
  ASSERT_EQ(machine_.SetAttributes("FLIKDECK.CNF", dos::attr::kReadOnly | dos::attr::kArchive),
            dos::kOk);
  struct stat st;
  ASSERT_EQ(stat(Host("FDK/FLIKDECK.CNF").c_str(), &st), 0);
  // The DOS attribute has taken away the host's write bits, so the rewrite below really meets a
  // read-only file.
  ASSERT_EQ(st.st_mode & 0222, 0u);
  State.AnimDir = "C:\\ANIMS";
  State.ShellDir = "C:\\FDK";
  WriteSettings();
  EXPECT_EQ(Read("FDK/FLIKDECK.CNF"), File("C:\\ANIMS", "C:\\FDK", " "));
  uint8_t a = 0;
  ASSERT_EQ(machine_.GetAttributes("FLIKDECK.CNF", a), dos::kOk);
  EXPECT_EQ(a, dos::attr::kArchive);
  EXPECT_TRUE(State.FileFailures.empty());
}

TEST_F(SettingsTest, FailuresAreNotedAndLeaveTheOldFileWhole) {
  MakeFile("FDK/FLIKDECK.CNF", File("OLD", "OLD", " "));
  machine_.InjectWriteFailures(1);
  State.AnimDir = "C:\\NEW";
  WriteSettings();
  EXPECT_EQ(Read("FDK/FLIKDECK.CNF"), File("OLD", "OLD", " "));
  // rfind with position 0 tests for a prefix, which leaves the reason at the end of the message
  // open.
  ASSERT_EQ(State.FileFailures.size(), 1u);
  EXPECT_EQ(State.FileFailures[0].rfind("FLIKDECK.CNF: cannot be written: ", 0), 0u)
      << State.FileFailures[0];

  // A folder in the file's place: it exists, but cannot be read, and what
  // could not be read is not written over.
  Fresh();
  MakeDir("FDK/FLIKDECK.CNF");
  ReadSettings();
  WriteSettings();
  // Only the read is noted: it sets SettingsUnreadable, and WriteSettings then returns before it
  // touches anything. An attempted write would have added a second entry.
  ASSERT_EQ(State.FileFailures.size(), 1u);
  EXPECT_EQ(State.FileFailures[0].rfind("FLIKDECK.CNF: cannot be read: ", 0), 0u);
  EXPECT_TRUE(State.AnimDir.empty());
  EXPECT_TRUE(std::filesystem::is_directory(Host("FDK/FLIKDECK.CNF")));
}

}  // namespace
}  // namespace core
