#include "batch/handover.h"

#include <fcntl.h>
#include <gtest/gtest.h>

namespace batch {
namespace {

std::vector<std::string_view> Views(const std::vector<std::string>& v) {
  return {v.begin(), v.end()};
}

// What fdk hands to its resident part comes back whole, host names of any
// spelling included, with what the resident part adds.
TEST(HandOver, StateComesBackWhole) {
  ResumeState s;
  s.batchHost = "/home/ann/deck dir/FDK.BAT";
  s.batchDos = "C:\\HOME\\ANN\\DECKDI~1\\FDK.BAT";
  s.offset = 35;
  s.echo = false;
  s.drive = 'D';
  s.dirs = {{'C', {"HOME", "ANN", "DECKDI~1"}, {"home", "ann", "deck dir"}},
            {'D', {"MOVIES"}, {"a\\b:c"}},
            {'E', {}, {}}};
  s.program = "C:\\SHELL\\GRASPRT.EXE";
  s.dosboxNotice = true;
  s.namesFd = 7;
  std::vector<std::string> args = ResumeArguments(s);
  for (int extra = 0; extra < 4; ++extra) {
    std::vector<std::string> a = args;
    if (extra & 1) a.insert(a.end(), {"--exec-error", "13"});
    if (extra & 2) a.push_back("--interrupted");
    ResumeState r;
    ASSERT_TRUE(ParseResume(Views(a), r)) << extra;
    EXPECT_EQ(r.batchHost, s.batchHost);
    EXPECT_EQ(r.batchDos, s.batchDos);
    EXPECT_EQ(r.offset, 35u);
    EXPECT_FALSE(r.echo);
    EXPECT_EQ(r.drive, 'D');
    EXPECT_EQ(r.program, s.program);
    EXPECT_TRUE(r.dosboxNotice);
    EXPECT_EQ(r.execError, (extra & 1) ? 13 : 0);
    EXPECT_EQ(r.interrupted, (extra & 2) != 0);
    EXPECT_EQ(r.namesFd, 7);
    ASSERT_EQ(r.dirs.size(), 2u) << "a drive at its root needs no word";
    EXPECT_EQ(r.dirs[0].dos, s.dirs[0].dos);
    EXPECT_EQ(r.dirs[0].host, s.dirs[0].host);
    EXPECT_EQ(r.dirs[1].host, s.dirs[1].host);
  }
  // A Ctrl-C noted before the hand-over survives it.
  s.interrupted = true;
  ResumeState r;
  ASSERT_TRUE(ParseResume(Views(ResumeArguments(s)), r));
  EXPECT_TRUE(r.interrupted);
}

TEST(HandOver, MalformedStatesAreRefused) {
  ResumeState s;
  s.batchHost = "/d/FDK.BAT";
  s.batchDos = "C:\\D\\FDK.BAT";
  const std::vector<std::string> good = ResumeArguments(s);
  auto with = [&](size_t i, const std::string& v) {
    std::vector<std::string> a = good;
    a[i] = v;
    return a;
  };
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--resume-batch"},
      with(0, "--other"),
      with(1, ""),     // no batch file
      with(3, "12x"),  // offset
      with(3, "-1"),
      with(4, "MAYBE"),  // echo
      with(5, "c"),      // drive
      with(5, "CD"),
      with(7, "2"),  // interrupted
      [&] {
        auto a = good;
        a.push_back("C:\\A\\B/a");
        return a;
      }(),  // names do not pair
      [&] {
        auto a = good;
        a.push_back("C:/a");
        return a;
      }(),
      [&] {
        auto a = good;
        a.push_back("--exec-error");
        return a;
      }(),
      [&] {
        auto a = good;
        a.insert(a.end(), {"--exec-error", "0"});
        return a;
      }(),
      [&] {
        auto a = good;
        a.push_back("--names");
        return a;
      }(),
      [&] {
        auto a = good;
        a.insert(a.end(), {"--names", "x"});
        return a;
      }(),
  };
  for (const auto& a : bad) {
    ResumeState r;
    std::string all;
    for (const auto& w : a) all += w + " ";
    EXPECT_FALSE(ParseResume(Views(a), r)) << all;
  }
}

// The folder names go over in a descriptor that outlives exec and gives
// back every byte, NULs included.
TEST(HandOver, NamesOutliveExecWhole) {
  for (const std::string& bytes :
       {std::string("x"), std::string("a\0b", 3), std::string(300000, '\1')}) {
    int fd = HoldNames(bytes);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(TakeNames(fd), bytes);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "closed once taken";
  }
}

}  // namespace
}  // namespace batch

namespace batch {
namespace {

// The batch language's state, bytes of every kind in it, comes back whole in
// a handful of words, however deep the CALLs.
TEST(HandOver, TheLanguagesStateComesBackWhole) {
  ResumeState s;
  s.batchHost = "/d/FDK.BAT";
  s.batchDos = "C:\\D\\FDK.BAT";
  s.args = {"FDK", "", "a:b", "12:x", std::string("\0\xff", 2)};
  s.forLoop = {'F', true, "CALL SUB %F", {"B.GL", "", "C.GL"}};
  for (int i = 0; i < 100; ++i)
    s.callers.push_back({"/d/SUB.BAT", "C:\\D\\SUB.BAT", static_cast<size_t>(i), i % 2 == 0,
                         {"SUB", std::to_string(i)}, i == 0 ? s.forLoop : ForLoop{}});
  s.level = 255;
  s.setNames = {"FOO", "A B"};
  s.dosPathSet = true;
  s.dosPath = "";
  std::vector<std::string> args = ResumeArguments(s);
  EXPECT_LT(args.size(), 30u) << "the resident part takes at most 120";
  ResumeState r;
  ASSERT_TRUE(ParseResume(Views(args), r));
  EXPECT_EQ(r.args, s.args);
  EXPECT_EQ(r.forLoop, s.forLoop);
  EXPECT_EQ(r.callers, s.callers);
  EXPECT_EQ(r.level, 255);
  EXPECT_EQ(r.setNames, s.setNames);
  EXPECT_TRUE(r.dosPathSet);
  // The resident part's level of the program that ran wins.
  args.insert(args.end(), {"--level", "3"});
  ASSERT_TRUE(ParseResume(Views(args), r));
  EXPECT_EQ(r.level, 3);
  for (const char* bad : {"--level", "--calls", "--args", "--for"}) {
    std::vector<std::string> a = ResumeArguments(s);
    a.insert(a.end(), {bad, "9:short"});
    EXPECT_FALSE(ParseResume(Views(a), r)) << bad;
  }
}

}  // namespace
}  // namespace batch
