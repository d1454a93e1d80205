#include "batch/lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace batch {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives a file times long past, as if it had been written long ago.
void Age(const fs::path& p) {
  timespec times[2] = {{1000000000, 5}, {1000000000, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

TEST(ReadLineAt, LineEndsAndLimits) {
  struct Case {
    std::string bytes;
    size_t offset;
    bool found;
    std::string text;
    size_t length;
    size_t next;
  };
  const std::string l300(300, 'x'), l301(301, 'x');
  const Case cases[] = {
      {"ECHO A\r\nB", 0, true, "ECHO A", 6, 8},
      {"ECHO A\r\nB", 8, true, "B", 1, 9},
      {"A\nB\n", 0, true, "A", 1, 2},  // LF-only lines, as edited on the host
      {"A\rB", 0, true, "A", 1, 2},
      {"\r\nB", 0, true, "", 0, 2},  // an empty line is still a line
      {l300 + "\r\nNEXT", 0, true, l300, 300, 302},
      {l301 + "\r\nNEXT", 0, true, l300, 301, 303},  // too long: kept short, read to its end
      {"ABC\x1A"
       "DEF\r\n",
       0, true, "ABC", 3, 3},  // Ctrl-Z ends the file; ABC still runs
      {"ABC\x1A"
       "DEF\r\n",
       3, false, "", 0, 3},
      {"\x1A", 0, false, "", 0, 0},
      {"12345", 5, false, "", 0, 5},
      {"12345", 99, false, "", 0, 5},
      {std::string(40000, 'y') + "\r\nZ", 0, true, std::string(300, 'y'), 40000, 40002},
      {"A\r\x1A", 0, true, "A", 1, 2},
      {std::string(16383, 'q') + "\r\nZ", 0, true, std::string(300, 'q'), 16383, 16385},
  };
  const fs::path file = fs::temp_directory_path() / ("fdk-lines-" + std::to_string(::getpid()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 20) + " @" + std::to_string(c.offset));
    LineRead r = ReadLineAt(c.bytes, c.offset);
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.next, c.next);
    // Read from a file, the same line comes out, fresh and then kept.
    WriteFile(file, c.bytes);
    for (bool aged : {false, true}) {
      if (aged) Age(file);
      LineSource source(file.string());
      for (int again = 0; again < 2; ++again) {
        LineRead f;
        ASSERT_TRUE(source.Read(c.offset, f));
        EXPECT_EQ(f.found, c.found);
        EXPECT_EQ(f.text, c.text);
        EXPECT_EQ(f.length, c.length);
        EXPECT_EQ(f.next, c.next);
      }
    }
  }
  fs::remove(file);
}

class LineSourceTest : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove(file_); }
  std::vector<std::string> All(LineSource& s) {
    std::vector<std::string> out;
    size_t at = 0;
    LineRead line;
    while (s.Read(at, line) && line.found) {
      out.push_back(line.text);
      at = line.next;
    }
    return out;
  }
  fs::path file_ = fs::temp_directory_path() / ("fdk-source-" + std::to_string(::getpid()));
};

// One read serves every line until a program runs; after it, one stat
// shows whether the file is still the same.
TEST_F(LineSourceTest, KeepsWhatItReadWhileTheFileStaysTheSame) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "ECHO line " + std::to_string(i) + "\r\n";
  WriteFile(file_, text);
  LineSource s(file_.string(), 0);  // as if the file had aged
  EXPECT_EQ(All(s).size(), 2000u);
  EXPECT_EQ(s.Reads(), 2u) << "the first 16 KB, then the rest";

  LineRead line;
  s.Forget();  // a program ran, and left the file as it was
  ASSERT_TRUE(s.Read(0, line));
  ASSERT_TRUE(s.Read(line.next, line));
  EXPECT_EQ(s.Reads(), 3u) << "the start again: the end of the file was kept";
  s.Forget();
  ASSERT_TRUE(s.Read(line.next, line));
  EXPECT_EQ(s.Reads(), 3u) << "the same file: what was kept serves";

  // Another file under the same name (the shell's rewrites are renames):
  // seen once a program ran.
  WriteFile(file_.string() + ".new", "REM other\r\n");
  fs::rename(file_.string() + ".new", file_);
  ASSERT_TRUE(s.Read(0, line));
  EXPECT_EQ(line.text, "ECHO line 0") << "only the batch's own commands ran";
  s.Forget();
  ASSERT_TRUE(s.Read(0, line));
  EXPECT_EQ(line.text, "REM other");
  fs::remove(file_);
  s.Forget();
  EXPECT_FALSE(s.Read(0, line));
}

// A change a program made is never missed: other bytes of the same size
// written in place, with the modification time put back, are read at once.
// A file that has just been written is read afresh for every line, since a
// second write within the same clock tick would leave even its change time
// as it is.
TEST_F(LineSourceTest, SeesEveryChangeOfTheFile) {
  WriteFile(file_, "ECHO A\r\nECHO B\r\nECHO C\r\n");
  Age(file_);
  LineSource s(file_.string());
  EXPECT_EQ(All(s).size(), 3u);
  EXPECT_EQ(s.Reads(), 4u);
  {
    std::fstream f(file_, std::ios::binary | std::ios::in | std::ios::out);
    f << "REM ";
  }
  Age(file_);
  s.Forget();
  LineRead line;
  ASSERT_TRUE(s.Read(0, line));
  EXPECT_EQ(line.text, "REM  A");
}

}  // namespace
}  // namespace batch
