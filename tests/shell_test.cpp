// The shell in a real terminal: a first start in an empty folder, then quitting.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "deck.h"
#include "tmux.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find("\r\n", pos);
    if (end == std::string::npos) {
      out.push_back(bytes.substr(pos) + "<no CR LF>");
      break;
    }
    out.push_back(bytes.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

// The folder's parent has a long name, so a DOS alias stands for it.
class ShellEndToEnd : public e2e::DeckTest {
 protected:
  ShellEndToEnd() : DeckTest("fdk-shell") {}
};

TEST_F(ShellEndToEnd, FirstStartInAnEmptyFolderThenQuit) {
  ASSERT_TRUE(fs::exists(e2e::Program("flikdeck")));
  std::string dir = root_ + "/FDK";
  fs::create_directory(dir);

  e2e::Tmux term("exec '" + e2e::Program("flikdeck") + "'", dir);
  // Neither the shell nor the player lies in the folder: two configuration
  // errors come first, on the shaded background.
  ASSERT_TRUE(term.WaitFor("FLIKDECK.EXE was not found in the directory:")) << term.Capture();
  term.SendKeys({"Enter"});
  ASSERT_TRUE(term.WaitFor("GRASPRT.EXE was not found in the directory")) << term.Capture();
  term.SendKeys({"Enter"});

  ASSERT_TRUE(term.WaitFor("Warning!")) << term.Capture();
  EXPECT_NE(term.Capture().find("You started FlikDeck using FlikDeck.EXE"), std::string::npos);
  term.SendKeys({"Enter"});
  ASSERT_TRUE(term.WaitFor("The batchfile FDK.BAT was not found.")) << term.Capture();
  term.SendKeys({"p"});

  ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();
  std::vector<std::string> rows = term.Rows();
  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ(rows[0].rfind("FlikDeck 2.1", 0), 0u) << rows[0];
  EXPECT_EQ(rows[24].substr(0, 11), std::string(11, ' '));
  EXPECT_EQ(rows[24].substr(11, 55), "Speed Mode - Use only when free memory is not important");
  EXPECT_NE(term.Capture().find("List and View .GL with Directories"), std::string::npos);
  // The resting batch file exists as soon as the dialog has gone.
  EXPECT_EQ(e2e::ReadFileBytes(dir + "/FDK.BAT"), "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK START\r\n");

  term.SendKeys({"Escape"});
  ASSERT_TRUE(term.WaitFor("Are you sure you want to QUIT?")) << term.Capture();
  term.SendKeys({"Enter"});
  EXPECT_EQ(term.WaitExit(), 0);
  EXPECT_NE(term.Capture().find("Have a nice day!"), std::string::npos) << term.Capture();

  EXPECT_EQ(e2e::ReadFileBytes(dir + "/FDK.BAT"), "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK START\r\n");
  std::vector<std::string> cnf = CrLfLines(e2e::ReadFileBytes(dir + "/FLIKDECK.CNF"));
  ASSERT_EQ(cnf.size(), 7u);
  EXPECT_EQ(cnf[0], "Do NOT mess with this file! You'll easily crash FlikDeck...");
  EXPECT_EQ(cnf[1], "GL-directory....:");
  EXPECT_EQ(cnf[3], "Path to FLIKDECK: ");
  EXPECT_EQ(cnf[5], "Startup.........:");
  EXPECT_EQ(cnf[6], " ");
  // Both directories are the folder's DOS name (its parent has a short alias).
  EXPECT_EQ(cnf[2], cnf[4]);
  EXPECT_EQ(cnf[2].rfind("C:\\TMP\\", 0), 0u) << cnf[2];
  EXPECT_TRUE(cnf[2].ends_with("\\FDK")) << cnf[2];
}

// A read-only FDK.BAT that holds a show form would replay it for ever: the
// shell says so in a box each time a rewrite fails, and ends with exit code 1.
TEST_F(ShellEndToEnd, ReadOnlyBatchFileIsShownInABoxAndPrintedAfterTheTerminalIsBack) {
  std::string dir = MakeDeck("FDK");
  e2e::WriteFileBytes(dir + "/GRASPRT.EXE", "player");
  const std::string show =
      "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK INTER\r\nGRASPRT A.GL\r\nGOTO AGAIN\r\n";
  e2e::WriteFileBytes(dir + "/FDK.BAT", show);
  ASSERT_EQ(chmod((dir + "/FDK.BAT").c_str(), 0444), 0);

  // Both rewrites of the read-only batch file fail: at the start and on quitting.
  e2e::Tmux term("./FLIKDECK.EXE INTER", dir);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "at the start" : "on quitting");
    ASSERT_TRUE(term.WaitFor(" File Error ")) << term.Capture();
    std::string box = term.Capture();
    for (const char* line : {
             " FDK.BAT could not be written: access denied (DOS error 5).",
             " To fix it, make the file and its folder writable: chmod u+w FDK.BAT",
             " If fdk keeps showing animations and starting FlikDeck again,",
             " press Ctrl-C and answer Y: that ends the batch.",
             "Keys: Enter, Esc or 'p'= Return",
         }) {
      EXPECT_NE(box.find(line), std::string::npos) << line << "\n" << box;
    }
    term.SendKeys({"Enter"});
    if (i == 0) {
      ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();
      EXPECT_EQ(term.Capture().find("File Error"), std::string::npos) << term.Capture();
      term.SendKeys({"Escape"});
      ASSERT_TRUE(term.WaitFor("Are you sure you want to QUIT?")) << term.Capture();
      term.SendKeys({"y"});
    }
  }
  EXPECT_EQ(term.WaitExit(), 1);
  std::string screen = term.Capture();
  size_t bye = screen.find("Have a nice day!");
  ASSERT_NE(bye, std::string::npos) << screen;
  const std::string failure = "flikdeck: FDK.BAT: cannot be written: access denied (DOS error 5)";
  size_t first = screen.find(failure, bye);
  ASSERT_NE(first, std::string::npos) << screen;
  EXPECT_NE(screen.find(failure, first + failure.size()), std::string::npos) << screen;
  EXPECT_EQ(e2e::ReadFileBytes(dir + "/FDK.BAT"), show);

  chmod((dir + "/FDK.BAT").c_str(), 0644);
}

// The same file under fdk would replay its animation and start the shell for
// ever: one Ctrl-C and Y end the batch, and the terminal is as it was.
TEST_F(ShellEndToEnd, ReplayOfAReadOnlyBatchFileEndsWithOneCtrlCAndY) {
  std::string dir = MakeDeck("FDK");
  RecordingPlayer("FDK/GRASPRT.EXE");
  e2e::WriteFileBytes(dir + "/A.GL", "GL");
  const std::string show =
      "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK INTER\r\nGRASPRT A.GL\r\nGOTO AGAIN\r\n";
  e2e::WriteFileBytes(dir + "/FDK.BAT", show);
  ASSERT_EQ(chmod((dir + "/FDK.BAT").c_str(), 0444), 0);

  // fdk is the pane's program itself: Ctrl-C reaches no shell in between.
  e2e::Tmux term("stty -g > before; exec '" + e2e::Program("fdk") + "'", dir);
  auto tm = [&](const std::string& args) {
    std::string out = e2e::Run("tmux -S '" + term.Socket() + "' " + args);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  ASSERT_TRUE(term.WaitFor(" File Error ")) << term.Capture();
  EXPECT_NE(term.Capture().find(" press Ctrl-C and answer Y: that ends the batch."),
            std::string::npos)
      << term.Capture();
  term.SendKeys({"C-c"});
  ASSERT_TRUE(term.WaitFor("Terminate batch job (Y/N)?")) << term.Capture();
  term.SendKeys({"y"});
  EXPECT_EQ(term.WaitExit(), 1) << term.Capture();
  EXPECT_EQ(tm("display -p -t 0 '#{alternate_on} #{mouse_any_flag} #{cursor_flag}'"), "0 0 1");
  EXPECT_EQ(e2e::Run("stty -g -F " + tm("display -p -t 0 '#{pane_tty}'")),
            e2e::ReadFileBytes(dir + "/before"));
  EXPECT_TRUE(Played().empty()) << "the old lines never played";
  EXPECT_EQ(e2e::ReadFileBytes(dir + "/FDK.BAT"), show);
  chmod((dir + "/FDK.BAT").c_str(), 0644);
}

// A settings file that exists but cannot be read keeps what it holds: the
// shell goes on without it and never writes over it. Root reads any file, so
// the shell runs as nobody.
TEST_F(ShellEndToEnd, UnreadableSettingsFileIsLeftByteForByte) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the shell as another user";
  int status = 0;
  e2e::Run("command -v setpriv >/dev/null 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "setpriv is not installed";
  std::string dir = MakeDeck("FDK");
  // A copy of the shell, not a link: the build tree may lie in a folder
  // that nobody cannot enter (a clone in a private temporary folder).
  std::filesystem::remove(dir + "/FLIKDECK.EXE");
  std::filesystem::copy_file(e2e::Program("flikdeck"), dir + "/FLIKDECK.EXE");
  ASSERT_EQ(chmod((dir + "/FLIKDECK.EXE").c_str(), 0755), 0);
  e2e::WriteFileBytes(dir + "/GRASPRT.EXE", "player");
  e2e::WriteFileBytes(dir + "/FDK.BAT", e2e::kResting);
  const std::string settings = e2e::SettingsFile("C:\\SAVED\\ANIMS", "C:\\SAVED", "TAGLIST");
  const std::string cnf = dir + "/FLIKDECK.CNF";
  e2e::WriteFileBytes(cnf, settings);
  ASSERT_EQ(chmod(cnf.c_str(), 0200), 0);
  // nobody may enter the test's folder (mkdtemp made it private) and write in the deck.
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  e2e::Run("chown nobody '" + cnf + "' '" + dir + "/FDK.BAT'", &status);
  ASSERT_EQ(status, 0);
  struct stat before {};
  ASSERT_EQ(stat(cnf.c_str(), &before), 0);

  e2e::Tmux term("setpriv --reuid=nobody --regid=nogroup --clear-groups ./FLIKDECK.EXE START", dir);
  ASSERT_TRUE(term.WaitFor(" File Error ")) << term.Capture();
  std::string box = term.Capture();
  for (const char* line : {
           " FLIKDECK.CNF could not be read: access denied (DOS error 5).",
           " FlikDeck goes on without them and leaves the file as it is.",
           " To fix it, make the file readable: chmod u+r FLIKDECK.CNF",
       }) {
    EXPECT_NE(box.find(line), std::string::npos) << line << "\n" << box;
  }
  term.SendKeys({"Enter"});
  // Without its settings the shell starts as on a first start, with its own folder.
  ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();
  term.SendKeys({"Escape"});
  ASSERT_TRUE(term.WaitFor("Are you sure you want to QUIT?")) << term.Capture();
  term.SendKeys({"y"});
  EXPECT_EQ(term.WaitExit(), 1);
  EXPECT_NE(term.Capture().find("flikdeck: FLIKDECK.CNF: cannot be read: access denied"),
            std::string::npos)
      << term.Capture();

  struct stat after {};
  ASSERT_EQ(stat(cnf.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(e2e::ReadFileBytes(cnf), settings);  // read as root
  EXPECT_EQ(e2e::ReadFileBytes(dir + "/FDK.BAT"), e2e::kResting);
  chmod(dir.c_str(), 0755);
}

// Another program keeps the alias store's write lock (an sqlite3 session left
// open in a transaction). The shell still shows its menu soon, though the
// folders on its way hold names the store has not seen: the names hold in
// memory. Once it waited a few seconds for every folder.
TEST_F(ShellEndToEnd, AWriteLockedAliasStoreDelaysTheMenuOnlyBriefly) {
  using Clock = std::chrono::steady_clock;
  std::string dir = MakeDeck("FDK");
  e2e::WriteFileBytes(dir + "/GRASPRT.EXE", "player");
  e2e::WriteFileBytes(dir + "/FDK.BAT", e2e::kResting);
  const std::string state = root_ + "/state";
  const std::vector<std::string> env = {"XDG_STATE_HOME=" + state};
  {
    e2e::Tmux first("exec ./FLIKDECK.EXE INTER", dir, 80, 25, env);
    ASSERT_TRUE(first.WaitFor("Main Menu")) << first.Capture();
  }
  // Names the store must take before the next menu: newcomers in the deck
  // and in its parent.
  for (int i = 0; i < 3; ++i) {
    e2e::WriteFileBytes(dir + "/a newcomer number " + std::to_string(i) + ".gl", "x");
    e2e::WriteFileBytes(root_ + "/another newcomer " + std::to_string(i), "x");
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((state + "/flikdeck/aliases.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; CREATE TABLE held(x)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  auto start = Clock::now();
  {
    e2e::Tmux term("exec ./FLIKDECK.EXE INTER", dir, 80, 25, env);
    ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

// SDL and the libraries it brings are loaded at the first sound: a shell
// that has not sounded has none of them mapped.
TEST_F(ShellEndToEnd, AShellThatNeverSoundsDoesNotMapSdl) {
  std::string dir = MakeDeck("FDK");
  e2e::WriteFileBytes(dir + "/GRASPRT.EXE", "player");
  e2e::WriteFileBytes(dir + "/FDK.BAT", e2e::kResting);
  e2e::Tmux term("exec ./FLIKDECK.EXE INTER", dir);
  ASSERT_TRUE(term.WaitFor("Main Menu")) << term.Capture();
  // The shell below the pane's own shell.
  std::string pid = term.ProcessOf(e2e::Program("flikdeck"));
  ASSERT_FALSE(pid.empty()) << term.Capture();
  std::string maps = e2e::ReadFileBytes("/proc/" + pid + "/maps");
  ASSERT_NE(maps.find("libncursesw"), std::string::npos) << maps;
  EXPECT_EQ(maps.find("libSDL2"), std::string::npos) << maps;
}

}  // namespace
