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
        "'" + e2e::Program("flikdeck-setup") + "' '" + deck_ + "' --player '" + player + "' 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out;
  }
  void Settings(const std::string& animDir) {
    e2e::WriteFileBytes(deck_ + "/FLIKDECK.CNF",
                        e2e::SettingsFile(animDir, DosName(deck_), "TAGLIST"));
  }
  std::string Batch() const { return e2e::ReadFileBytes(deck_ + "/FDK.BAT"); }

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

TEST_F(PathsTest, ExeAnimationInAnAliasedFolderRunsThereInDosBox) {
  const std::string peek = std::string(FDK_BINARY_DIR) + "/dos/PEEK.EXE";
  int status = 0;
  e2e::Run("command -v dosbox >/dev/null 2>&1", &status);
  if (status != 0 || !fs::exists(peek)) {
    if (std::getenv("CI")) FAIL() << "dosbox and nasm are needed on CI";
    GTEST_SKIP() << "dosbox or nasm is not installed";
  }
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
  std::vector<std::string> order;
  for (const auto& e : fs::directory_iterator(anims)) order.push_back(e.path().filename());
  ASSERT_FALSE(std::is_sorted(order.begin(), order.end()));
  // A folder whose alias here names another folder in DOSBox, which numbers
  // them in the host's order.
  const fs::path cwd = fs::current_path();  // the machine moves it
  dos::Machine machine;
  ASSERT_EQ(machine.Mount('C', "/"), dos::kOk);
  fs::current_path(cwd);
  std::string folder, alias;
  for (const std::string& n : names) {
    std::string dos = machine.DosPathOf(anims + "/" + n);
    size_t tilde = dos.rfind('~');
    ASSERT_NE(tilde, std::string::npos) << dos;
    if (order.at(std::stoul(dos.substr(tilde + 1)) - 1) != n) {
      folder = n;
      alias = dos;
      break;
    }
  }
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

}  // namespace
