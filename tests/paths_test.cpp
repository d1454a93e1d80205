// Paths as a user meets them: a folder many levels deep, and folders whose
// names get aliases, through the real programs in a real terminal, in both
// run modes, with native and DOS programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "deck.h"
#include "dos/dos.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The DOS name of a host path whose every name is a clean 8.3 name.
std::string DosName(const std::string& host) {
  std::string out = "C:";
  for (char c : host) out += c == '/' ? '\\' : static_cast<char>(std::toupper(c));
  return out;
}

class PathsTest : public e2e::DeckTest {
 protected:
  PathsTest() : DeckTest("f") {}

  void SetUp() override {
    DeckTest::SetUp();
    if (IsSkipped()) return;
    deck_ = root_ + "/DECK";
  }

  void Setup(const std::string& player) {
    int status = -1;
    std::string out = e2e::Run(
        "'" + e2e::Program("flikdeck-setup") + "' --player '" + player + "' '" + deck_ + "' 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out;
  }
  void Settings(const std::string& animDir) {
    e2e::WriteFileBytes(deck_ + "/FLIKDECK.CNF",
                        e2e::SettingsFile(animDir, DosName(deck_), "TAGLIST"));
  }
  std::string Batch() const { return e2e::ReadFileBytes(deck_ + "/FDK.BAT"); }

  // PEEK (tests/dos/peek.asm): "" when it or DOSBox is missing, and the test skips.
  std::string Peek(const char* file) {
    const std::string peek = std::string(FDK_BINARY_DIR) + "/dos/" + file;
    int status = 0;
    e2e::Run("command -v dosbox >/dev/null 2>&1", &status);
    if (status == 0 && fs::exists(peek)) return peek;
    if (std::getenv("CI")) ADD_FAILURE() << "dosbox and nasm are needed on CI";
    return "";
  }

  // Entries in `folder` whose directory order differs from their byte order,
  // all with aliases. Answers one whose alias here names another entry in
  // DOSBox, which numbers them in directory order, and that alias.
  std::pair<std::string, std::string> Misnumbered(const std::string& folder,
                                                  const std::vector<std::string>& names) {
    std::vector<std::string> order;
    for (const auto& e : fs::directory_iterator(folder)) order.push_back(e.path().filename());
    EXPECT_FALSE(std::is_sorted(order.begin(), order.end())) << "the host lists them sorted";
    const fs::path cwd = fs::current_path();  // the machine moves it
    dos::Machine machine;
    EXPECT_EQ(machine.Mount('C', "/"), dos::kOk);
    fs::current_path(cwd);
    for (const std::string& n : names) {
      std::string dos = machine.DosPathOf(folder + "/" + n);
      size_t tilde = dos.rfind('~');
      if (tilde == std::string::npos) continue;
      size_t number = std::stoul(dos.substr(tilde + 1));
      if (number <= order.size() && order[number - 1] != n) return {n, dos};
    }
    ADD_FAILURE() << "no entry that DOSBox would number otherwise";
    return {};
  }

  // fdk in a terminal, past the title picture, in the tag list.
  std::unique_ptr<e2e::Tmux> StartFdk() {
    auto term = std::make_unique<e2e::Tmux>("exec '" + e2e::Program("fdk") + "'", deck_, 80, 25);
    EXPECT_TRUE(term->WaitFor("Press any key")) << term->Capture();
    term->SendKeys({"Space"});
    EXPECT_TRUE(term->WaitFor(" Tag or Choose a File ")) << term->Capture();
    return term;
  }
  void Quit(e2e::Tmux& term) {
    term.SendKeys({"Escape"});
    ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();
    term.SendKeys({"Escape"});
    ASSERT_TRUE(term.WaitFor("Seen Enough?")) << term.Capture();
    term.SendKeys({"y"});
    EXPECT_EQ(term.WaitExit(15s), 0) << term.Capture();
    EXPECT_EQ(Batch(), e2e::kResting);
  }

  std::string deck_;
};

// Thirteen folders below the root: a DOS path of about 140 characters, more
// than DOS's tail and COMMAND.COM's line hold.
std::string DeepFolder(const std::string& root) {
  std::string deep = root + "/DEEP";
  for (int i = 1; i <= 13; ++i) deep += "/LEVEL" + std::to_string(100 + i);
  fs::create_directories(deep);
  e2e::WriteFileBytes(deep + "/A.GL", "GL");
  return deep;
}

TEST_F(PathsTest, APathThirteenFoldersDeepReachesThePlayerWholeInSpeedMode) {
  const std::string deep = DeepFolder(root_);
  const std::string path = DosName(deep) + "\\A.GL";
  ASSERT_GT(path.size(), 127u);
  Setup(RecordingPlayer("GRASPRT"));
  Settings(DosName(deep));

  e2e::Tmux term("exec ./FLIKDECK.EXE", deck_);
  ASSERT_TRUE(term.WaitFor("Press any key")) << term.Capture();
  term.SendKeys({"Space"});
  ASSERT_TRUE(term.WaitFor("Warning!")) << term.Capture();
  term.SendKeys({"Enter"});
  ASSERT_TRUE(term.WaitFor("A.GL")) << term.Capture();
  term.SendKeys({"Enter"});
  ASSERT_TRUE(e2e::Eventually([&] { return Played().size() == 1; })) << term.Capture();
  EXPECT_EQ(Played(), std::vector<std::string>{"GRASPRT " + deck_ + " " + path});
  ASSERT_TRUE(term.WaitFor(" Tag or Choose a File ")) << term.Capture();
  Quit(term);
}

TEST_F(PathsTest, APathThirteenFoldersDeepReachesThePlayerWholeThroughFdk) {
  const std::string deep = DeepFolder(root_);
  const std::string path = DosName(deep) + "\\A.GL";
  Setup(RecordingPlayer("GRASPRT"));
  Settings(DosName(deep));

  // The whole line in FDK.BAT, run whole by fdk.
  auto term = StartFdk();
  ASSERT_TRUE(term->WaitFor("A.GL")) << term->Capture();
  e2e::WriteFileBytes(hold_, "");
  term->SendKeys({"Enter"});
  ASSERT_TRUE(e2e::Eventually([&] { return Played().size() == 1; })) << term->Capture();
  EXPECT_EQ(Batch(),
            "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK INTER\r\nGRASPRT " + path + "\r\nGOTO AGAIN\r\n");
  fs::remove(hold_);
  EXPECT_EQ(Played(), std::vector<std::string>{"GRASPRT " + deck_ + " " + path});
  ASSERT_TRUE(term->WaitFor(" Tag or Choose a File ")) << term->Capture();
  Quit(*term);
}

TEST_F(PathsTest, ExeAnimationInAnAliasedFolderRunsThereInDosBox) {
  const std::string peek = Peek("PEEK.EXE");
  if (peek.empty()) GTEST_SKIP() << "dosbox or nasm is not installed";
  // Four folders with aliases, listed by the host in another order than
  // their names sort: DOSBox's own ~N would name another folder for most.
  const std::string anims = root_ + "/ANIMS";
  std::vector<std::string> names = {"anim folder b", "anim folder d", "anim folder a",
                                    "anim folder c"};
  for (const std::string& n : names) {
    fs::create_directories(anims + "/" + n);
    fs::copy_file(peek, anims + "/" + n + "/SPIN.EXE");
    e2e::WriteFileBytes(anims + "/" + n + "/PEEK.DAT", "beside " + n.substr(12));
  }
  auto [folder, alias] = Misnumbered(anims, names);
  ASSERT_FALSE(folder.empty());

  Setup(RecordingPlayer("GRASPRT"));
  Settings(alias);
  auto term = StartFdk();
  ASSERT_TRUE(term->WaitFor("SPIN.EXE")) << term->Capture();
  term->SendKeys({"Enter"});
  const std::string got = anims + "/" + folder + "/GOT.TXT";
  ASSERT_TRUE(e2e::Eventually([&] { return fs::exists(got); }, 60s)) << term->Capture();
  ASSERT_TRUE(term->WaitFor(" Tag or Choose a File ", 60s)) << term->Capture();
  EXPECT_EQ(e2e::ReadFileBytes(got), "beside " + folder.substr(12) + "\r\n");
  for (const std::string& n : names) {
    if (n != folder) {
      EXPECT_FALSE(fs::exists(anims + "/" + n + "/GOT.TXT")) << n;
    }
  }
  Quit(*term);
}

TEST_F(PathsTest, ADosPlayerInSpeedModeOpensTheListedFile) {
  const std::string peek = Peek("PEEK.COM");
  if (peek.empty()) GTEST_SKIP() << "dosbox or nasm is not installed";
  const std::string anims = root_ + "/ANIMS";
  std::vector<std::string> names = {"longname1b.gl", "longname1d.gl", "longname1a.gl",
                                    "longname1c.gl"};
  fs::create_directories(anims);
  for (const std::string& n : names) e2e::WriteFileBytes(anims + "/" + n, "is " + n);
  auto [file, alias] = Misnumbered(anims, names);
  ASSERT_FALSE(file.empty());
  const std::string listed = alias.substr(alias.rfind('\\') + 1);
  Setup(peek);  // as GRASPRT.EXE
  Settings(DosName(anims));

  e2e::Tmux term("exec ./FLIKDECK.EXE", deck_);
  ASSERT_TRUE(term.WaitFor("Press any key")) << term.Capture();
  term.SendKeys({"Space"});
  ASSERT_TRUE(term.WaitFor("Warning!")) << term.Capture();
  term.SendKeys({"Enter"});
  ASSERT_TRUE(term.WaitFor(listed)) << term.Capture();
  // The list is in name order, LONGNA~1.GL first.
  for (char n = '1'; n < listed[7]; ++n) term.SendKeys({"Down"});
  term.SendKeys({"Enter"});
  const std::string got = deck_ + "/GOT.TXT";
  ASSERT_TRUE(e2e::Eventually([&] { return fs::exists(got); }, 60s)) << term.Capture();
  ASSERT_TRUE(term.WaitFor(" Tag or Choose a File ", 60s)) << term.Capture();
  EXPECT_EQ(e2e::ReadFileBytes(got), "is " + file + "\r\n");
  Quit(term);
}

}  // namespace
