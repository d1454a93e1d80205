/*
 * Checks the archive reader and writer, the file lookup, the sample archives and the picture
 * format. Small helpers put archives together byte by byte without WriteArchive, so an error
 * shared by reader and writer cannot hide from the read tests. Most checks run over tables of
 * cases whose text is added to a failure message. The sample test goes the whole way, from archive
 * bytes through picture decoding and script choice to a finished run.
 */
#include "gl/archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gl/pic.h"
#include "gl/picture.h"
#include "gl/runner.h"
#include "gl/samples.h"
#include "gl/stages.h"

namespace gl {
namespace {

// The braces build the string from two characters, so a zero byte is kept and the length is 2 even
// for 0. Higher bits of `v` are dropped.
std::string U16(uint32_t v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
// The offset goes in unchecked, which lets the tests build entries that point anywhere. resize
// pads with NULs but would also cut a name longer than 13.
std::string Entry(uint32_t offset, std::string name) {
  name.resize(kNameSize, '\0');
  return U32(offset) + name;
}

// A valid two-member archive: A.TXT "hi" at 53, B.CLP "xyz" at 59.
std::string Good() {
  // The size word 51 covers three 17-byte slots, so data starts at 2 + 51 = 53. A.TXT takes 4 + 2
  // bytes there, which puts B.CLP at 59.
  return U16(51) + Entry(53, "A.TXT") + Entry(59, "B.CLP") + Entry(0, "") + U32(2) + "hi" + U32(3) +
         "xyz";
}

TEST(ArchiveReadTest, ReadsMembersInDirectoryOrder) {
  Archive a;
  ASSERT_EQ(ReadArchive(Good(), a), "");
  ASSERT_EQ(a.members.size(), 2u);
  EXPECT_EQ(a.members[0].name, "A.TXT");
  EXPECT_EQ(a.members[0].data, "hi");
  EXPECT_EQ(a.members[1].name, "B.CLP");
  EXPECT_EQ(a.members[1].offset, 59u);
  EXPECT_EQ(a.members[1].data, "xyz");
}

TEST(ArchiveReadTest, BothReadingsOfTheSizeWordAndNoEndEntry) {
  // Two members, the size word counting the entries only (34) or the word
  // too (36), with no end entry; and the same with 15-byte entries (u16 offsets).
  const std::string members = U32(6) + "EXIT\r\n" + U32(3) + "pic";
  // Two 15-byte slots end at 2 + 30 = 32, where the data begins. The first member takes 4 + 6
  // bytes, so the second sits at 42.
  auto entry15 = [](uint32_t offset, std::string name) {
    name.resize(kNameSize, '\0');
    return U16(offset) + name;
  };
  // In the last row one unused slot has offset 9 but no name. Offset 9 lies inside the directory,
  // so the slot would raise a warning if the empty name did not mark it unused first.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"word not counted", U16(34) + Entry(36, "A.TXT") + Entry(46, "B.PIC") + members},
      {"word counted", U16(36) + Entry(36, "A.TXT") + Entry(46, "B.PIC") + members},
      {"15-byte entries, word not counted",
       U16(30) + entry15(32, "A.TXT") + entry15(42, "B.PIC") + members},
      {"15-byte entries, word counted",
       U16(32) + entry15(32, "A.TXT") + entry15(42, "B.PIC") + members},
      {"unused slots between",
       U16(68) + Entry(0, "") + Entry(70, "A.TXT") + Entry(9, "") + Entry(80, "B.PIC") + members},
  };
  for (const Case& c : cases) {
    Archive a;
    ASSERT_EQ(ReadArchive(c.bytes, a), "") << c.what;
    // This must be an ASSERT: the lines below index members[1], which does not exist if the count
    // is wrong.
    ASSERT_EQ(a.members.size(), 2u) << c.what;
    EXPECT_EQ(a.members[0].name, "A.TXT") << c.what;
    EXPECT_EQ(a.members[0].data, "EXIT\r\n") << c.what;
    EXPECT_EQ(a.members[1].name, "B.PIC") << c.what;
    EXPECT_EQ(a.members[1].data, "pic") << c.what;
    EXPECT_TRUE(a.warnings.empty()) << c.what;
  }
}

// ReadArchive must still answer "" here, because one entry holds in each case; the bad one shows
// up only in the warnings.
TEST(ArchiveReadTest, BadEntriesBesideGoodOnesAreSkippedWithAWarning) {
  // The junk entry stands behind a zeroed slot, so the first row also shows that such a slot does
  // not end the directory. In the last row both entries point at the same valid data at 36, which
  // leaves the name as the only cause for a skip.
  struct Case {
    const char* what;
    std::string bytes;
    const char* warning;
  } cases[] = {
      {"junk behind the end entry",
       U16(51) + Entry(53, "A.TXT") + Entry(0, "") + Entry(9999, "JUNK") + U32(2) + "hi",
       "JUNK: offset 9999 lies outside"},
      {"second entry runs past",
       U16(51) + Entry(53, "A.TXT") + Entry(59, "B.CLP") + Entry(0, "") + U32(2) + "hi" + U32(99),
       "B.CLP: length 99 runs past"},
      {"escape in a name", U16(34) + Entry(36, "A.TXT") + Entry(36, "\x1b[2J") + U32(2) + "hi",
       "unprintable"},
  };
  for (const Case& c : cases) {
    Archive a;
    ASSERT_EQ(ReadArchive(c.bytes, a), "") << c.what;
    ASSERT_EQ(a.members.size(), 1u) << c.what;
    EXPECT_EQ(a.members[0].data, "hi") << c.what;
    ASSERT_EQ(a.warnings.size(), 1u) << c.what;
    EXPECT_NE(a.warnings[0].find(c.warning), std::string::npos) << c.what << ": " << a.warnings[0];
  }
}

TEST(ArchiveReadTest, EmptyArchiveIsValid) {
  Archive a;
  // 17 bytes hold a single zeroed slot, so no entry is named and there is nothing to complain
  // about.
  EXPECT_EQ(ReadArchive(U16(17) + Entry(0, ""), a), "");
  EXPECT_TRUE(a.members.empty());
}

TEST(ArchiveReadTest, CorruptArchivesGetAReason) {
  const std::string good = Good();
  // Some rows sit right on a limit. Offset 36 with "abc" behind it needs bytes up to 40 in a file
  // of 39. Offset 0xFFFFFFFE plus 4 would wrap to 2 in 32 bits and pass for a small number. 0xFFFF
  // is a multiple of both 17 and 15, so the huge count tries two layouts, and both run past the
  // end.
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;  // a piece of the one-line reason
  } cases[] = {
      {"empty file", "", "too short"},
      {"one byte", "\x11", "too short"},
      {"count zero", U16(0) + Entry(0, ""), "holds no entry"},
      {"count fits no entry size", U16(20) + Entry(0, "") + "xxx", "fits no entry size"},
      {"a text file", "REM not an archive\r\n", "fits no entry size"},
      {"truncated directory", good.substr(0, 30), "runs past the end"},
      {"huge count", U16(0xFFFF - 0xFFFF % 17) + Entry(0, ""), "runs past the end"},
      {"offset beyond end", U16(34) + Entry(5000, "A.TXT") + Entry(0, ""), "outside"},
      {"offset at the last 3 bytes", U16(34) + Entry(36, "A.TXT") + Entry(0, "") + "abc",
       "outside"},
      {"offset inside the directory", U16(34) + Entry(3, "A.TXT") + Entry(0, "") + U32(0),
       "outside"},
      {"offset near 4 GB", U16(34) + Entry(0xFFFFFFFE, "A.TXT") + Entry(0, ""), "outside"},
      {"length beyond end", U16(34) + Entry(36, "A.TXT") + Entry(0, "") + U32(10) + "abc",
       "length 10 runs past"},
      {"length near 4 GB", U16(34) + Entry(36, "A.TXT") + Entry(0, "") + U32(0xFFFFFFFF),
       "runs past"},
      {"name without NUL", U16(34) + U32(36) + "ABCDEFGHIJKLM" + Entry(0, "") + U32(0), "name"},
      {"escape in name", U16(34) + Entry(36, "A\x1b[2J") + Entry(0, "") + U32(0), "unprintable"},
  };
  for (const Case& c : cases) {
    Archive a;
    std::string reason = ReadArchive(c.bytes, a);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": got \"" << reason << "\"";
    // The reason has to stay on one line even when the input holds line breaks, as the text file
    // does.
    EXPECT_EQ(reason.find('\n'), std::string::npos) << c.what;
    // A refusal must not leave members from a failed layout behind.
    EXPECT_TRUE(a.members.empty()) << c.what;
  }
}

TEST(LibraryTest, FindsMembersThenLooseFilesWithoutRegardToCase) {
  const std::string dir = ::testing::TempDir() + "/gl-library";
  // Clears what an aborted earlier run may have left, since the folder name is fixed.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto put = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  };
  put("loose.pic", "from the folder");
  // The same name exists as a member with other bytes, so the data comparison shows which source
  // was used.
  put("LOGO.PIC", "loose logo, shadowed by the member");
  Archive archive;
  archive.members = {{"LOGO.PIC", 0, "member logo"}, {"ANIM.TXT", 0, "script"}};
  Library lib(archive, dir);
  // The two LOOSE rows differ only in the default extension: .PIC reaches the loose file, .CLP
  // finds nothing. "loose.pic" is expected in the file's own case, not in that of the request.
  struct Case {
    const char* name;
    const char* ext;
    const char* found;  // "" when none
    const char* data;
  } cases[] = {
      {"LOGO", ".PIC", "LOGO.PIC", "member logo"},
      {"logo.pic", ".PIC", "LOGO.PIC", "member logo"},
      {" Logo ", ".PIC", "LOGO.PIC", "member logo"},
      {"C:\\ANIMS\\LOGO", ".PIC", "LOGO.PIC", "member logo"},
      {"LOOSE", ".PIC", "loose.pic", "from the folder"},
      {"LOOSE", ".CLP", "", ""},
      {"MISSING", ".PIC", "", ""},
      {"", ".PIC", "", ""},
  };
  for (const Case& c : cases) {
    std::string data;
    EXPECT_EQ(lib.Find(c.name, c.ext, data), c.found) << c.name;
    // On a miss there is no data to compare.
    if (*c.found) {
      EXPECT_EQ(data, c.data) << c.name;
    }
  }
  std::string data;
  EXPECT_EQ(Library(archive, "").Find("LOOSE", ".PIC", data), "") << "no folder, no loose files";
  std::filesystem::remove_all(dir);
}

// The offsets are 0 on the way in because WriteArchive works out its own, so only names and data
// are compared. The binary member starts with a NUL and needs its explicit length of 3, and the
// empty member checks a length word with no bytes behind it.
TEST(ArchiveWriteTest, WhatIsWrittenReadsBack) {
  std::vector<Member> in = {
      {"S.TXT", 0, "script\r\n"}, {"P.CLP", 0, std::string("\0\1\2", 3)}, {"EMPTY.CLP", 0, ""}};
  std::string bytes;
  ASSERT_EQ(WriteArchive(in, bytes), "");
  // Three members and the end entry make 4 * 17 = 68.
  EXPECT_EQ(bytes.substr(0, 2), U16(68));
  Archive a;
  ASSERT_EQ(ReadArchive(bytes, a), "");
  ASSERT_EQ(a.members.size(), in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ(a.members[i].name, in[i].name);
    EXPECT_EQ(a.members[i].data, in[i].data);
  }
}

// The limit is tested from both sides: 13 characters are refused, while 12, dot included, still
// leave room for the NUL.
TEST(ArchiveWriteTest, RefusesNamesThatDoNotFit) {
  std::string bytes;
  EXPECT_NE(WriteArchive({{"", 0, "x"}}, bytes), "");
  EXPECT_NE(WriteArchive({{"THIRTEENCHARS", 0, "x"}}, bytes), "");
  EXPECT_EQ(WriteArchive({{"TWELVECH.ARS", 0, "x"}}, bytes), "");
}

TEST(SamplesTest, EverySampleIsAGraspArchiveThatPlaysWithoutASkip) {
  auto samples = SampleArchives();
  ASSERT_GE(samples.size(), 3u);
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto& s = samples[i];
    // Strictly rising names also rule out duplicates.
    if (i > 0) {
      EXPECT_LT(samples[i - 1].name, s.name);
    }
    EXPECT_TRUE(HasExtension(s.name, ".GL")) << s.name;
    Archive a;
    ASSERT_EQ(ReadArchive(s.bytes, a), "") << s.name;
    int pics = 0, clips = 0;
    for (const auto& m : a.members) {
      Image img;
      // The decoders answer an empty string on success, so each picture that decodes adds 1.
      if (HasExtension(m.name, ".PIC")) pics += DecodePic(m.data, img).empty();
      if (HasExtension(m.name, ".CLP")) clips += DecodePicture(m.data, img).empty();
    }
    EXPECT_GE(pics, 1) << s.name;
    // INTRO.GL is the one sample allowed to have no clip that decodes.
    EXPECT_GE(clips, s.name == "INTRO.GL" ? 0 : 1) << s.name;
    // The part before the dot is passed as the wanted name, "INTRO" for INTRO.GL.
    const Member* script = ChooseScript(a, s.name.substr(0, s.name.find('.')));
    ASSERT_NE(script, nullptr) << s.name;
    EXPECT_NE(script->data.find("\r\n"), std::string::npos) << s.name;
    StillsStage stills([](const Screen&, int) { return std::string(); });
    // With an empty folder there are no loose files to fall back on, so whatever the script loads
    // has to be in the archive itself.
    RunReport r = RunScript(Library(a, ""), script->data, stills);
    EXPECT_EQ(DescribeReport(r), "") << s.name;
    EXPECT_FALSE(r.fallback) << s.name;
    EXPECT_GE(stills.written(), 1) << s.name;
  }
}

TEST(PictureTest, ReadsWhatIsWrittenAndRefusesBadSizes) {
  Picture p = BlankPicture(3, 2, 0x1E);
  // "AB" from column 1 fills columns 1 and 2, so B lands in the last cell of the 3 by 2 picture,
  // while (0, 0) keeps the blank attribute.
  PutText(p, 1, 1, "AB", 0x4F);
  Picture q;
  ASSERT_EQ(ReadPicture(WritePicture(p), q), "");
  EXPECT_EQ(q.width, 3);
  EXPECT_EQ(q.At(2, 1).ch, 'B');
  EXPECT_EQ(q.At(2, 1).attr, 0x4F);
  EXPECT_EQ(q.At(0, 0).attr, 0x1E);

  std::string good = WritePicture(p);
  // The bad inputs are a header cut after two bytes, other leading letters, one byte too few, one
  // too many, and two four-byte headers whose third byte is 0 or 0x51. The explicit length of 4
  // keeps the NUL from ending the string early.
  for (std::string bad : {std::string("FC"), "XY" + good.substr(2), good.substr(0, good.size() - 1),
                          good + "x", std::string("FC\x00\x01", 4), std::string("FC\x51\x01", 4)})
    EXPECT_NE(ReadPicture(bad, q), "");
}

}  // namespace
}  // namespace gl
