// The batch language as fdk speaks it, with real DOS programs in DOSBox
// (each runs long enough to be handed over to fdk's resident part, so the
// language's state crosses the hand-over in every row that runs one):
// MARK logs the command tail DOS hands it, ECODE returns the code its tail
// names (tests/dos/mark.asm), and the native TOOL writes its words. Each
// row holds the log MS-DOS gives, and runs in DOSBox's own shell too, as a
// peer, with what that gives: the same, or where it departs from DOS.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tmux.h"

namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string CrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

class BatchLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dos = std::string(FDK_BINARY_DIR) + "/dos/";
    int status = 0;
    e2e::Run("command -v dosbox >/dev/null 2>&1", &status);
    if (status != 0 || !fs::exists(dos + "MARK.COM")) {
      if (std::getenv("CI")) FAIL() << "dosbox and nasm are needed on CI";
      GTEST_SKIP() << "dosbox or nasm is not installed";
    }
    root_ = e2e::TempDir("b");
    deck_ = root_ + "/DECK";
    fs::create_directories(deck_);
    fs::create_directories(root_ + "/HOME");
    fs::create_directories(root_ + "/TMP");
    for (const char* p : {"MARK.COM", "ECODE.COM"}) fs::copy_file(dos + p, deck_ + "/" + p);
    e2e::WriteFileBytes(deck_ + "/TOOL.EXE", "#!/bin/sh\necho \"tool $*\"\n");
    ASSERT_EQ(chmod((deck_ + "/TOOL.EXE").c_str(), 0755), 0);
    // Long enough a run for fdk to hand it over to its resident part.
    e2e::WriteFileBytes(deck_ + "/SLOW.EXE", "#!/bin/sh\nsleep 0.2\nexit $1\n");
    ASSERT_EQ(chmod((deck_ + "/SLOW.EXE").c_str(), 0755), 0);
    e2e::WriteFileBytes(deck_ + "/A.GL", "GL");
  }
  void TearDown() override {
    if (!root_.empty() && !HasFailure()) fs::remove_all(root_);
  }
  // DOSBox draws nowhere; with a display named, fdk keeps DOSBox's output
  // in its log, so that fdk's own output stands alone.
  std::string Env() const {
    return "HOME=" + Quote(root_ + "/HOME") + " TMPDIR=" + Quote(root_ + "/TMP") +
           " XDG_STATE_HOME=" + Quote(root_ + "/HOME") +
           " DISPLAY=:fdk-none SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
  }
  // Runs T.BAT under fdk: what it wrote, and MARK.LOG.
  std::string RunFdk(const std::string& args, std::string& log) {
    fs::remove(deck_ + "/MARK.LOG");
    int status = -1;
    std::string out = e2e::Run("cd " + Quote(deck_) + " && env -u WAYLAND_DISPLAY " + Env() + " " + Quote(e2e::Program("fdk")) + " T.BAT " + args +
                                   " </dev/null 2>/dev/null",
                               &status);
    EXPECT_EQ(status, 0) << out;
    log = fs::exists(deck_ + "/MARK.LOG") ? e2e::ReadFileBytes(deck_ + "/MARK.LOG") : "";
    return out;
  }
  // Runs T.BAT in DOSBox's own shell: MARK.LOG.
  std::string RunDosBox(const std::string& args) {
    fs::remove(deck_ + "/MARK.LOG");
    e2e::WriteFileBytes(root_ + "/peer.conf", "[sdl]\nfullscreen=false\n[mixer]\nnosound=true\n");
    e2e::Run("cd " + Quote(deck_) + " && env " + Env() + " timeout 60 dosbox -conf " +
             Quote(root_ + "/peer.conf") + " -c " + Quote("MOUNT C \"" + deck_ + "\"") +
             " -c C: -c " + Quote("CALL T.BAT " + args) + " -c EXIT >/dev/null 2>&1");
    return fs::exists(deck_ + "/MARK.LOG") ? e2e::ReadFileBytes(deck_ + "/MARK.LOG") : "";
  }
  std::string root_, deck_;
};

TEST_F(BatchLanguageTest, BatchFilesGiveTheLogDosGives) {
  struct Case {
    const char* name;
    std::string args;  // fdk's words after the batch file
    std::string batch;
    std::string sub;   // SUB.BAT
    std::string log;   // MARK.LOG as MS-DOS leaves it
    std::string out;   // what fdk writes
    // What DOSBox's own shell logs for the same file: "=" the same as DOS,
    // else where it departs; nullptr where it cannot run the row (a native
    // program).
    const char* dosbox;
  } cases[] = {
      {"the tail: leading blanks kept", "", "MARK    a  b\nMARK\n", "", "[    a  b]\n[]\n", "",
       "="},
      {"the tail: TAB and comma (DOSBox puts a blank before a TAB and runs no MARK,a)", "",
       "MARK\ta\nMARK,a\n", "", "[\ta]\n[,a]\n", "", "[ \ta]\n"},
      {"ERRORLEVEL is the DOS program's own return code", "",
       "ECODE 3\nIF ERRORLEVEL 3 MARK three\nIF ERRORLEVEL 4 MARK four\n"
       "IF NOT ERRORLEVEL 4 MARK below\nECODE 0\nIF ERRORLEVEL 1 MARK one\n",
       "", "[ three]\n[ below]\n", "", "="},
      {"parameters, SET and comparisons", "first",
       "IF \"%1\"==\"first\" MARK %1\nSET Foo=bar\nMARK %FOO% %foo%\nSHIFT\nMARK %0\n", "",
       "[ first]\n[ bar bar]\n[ first]\n", "", "="},
      {"SET names reach the DOS program's environment", "",
       "SET FDKTEST=seen\nCALL SUB\n", "MARK %FDKTEST%\n", "[ seen]\n", "", "="},
      {"CALL returns; IF EXIST through the DOS machine", "",
       "CALL SUB x\nMARK back\nIF EXIST *.GL MARK gl\nIF NOT EXIST NONE.GL MARK none\n",
       "MARK sub %1\n", "[ sub x]\n[ back]\n[ gl]\n[ none]\n", "", "="},
      {"FOR in DOS names (DOSBox runs no FOR); %% for %", "",
       "FOR %%F IN (*.GL x) DO MARK %%F\nMARK 100%% done\n", "",
       "[ A.GL]\n[ x]\n[ 100% done]\n", "", "[ 100% done]\n"},
      {"ERRORLEVEL is a native program's exit status", "",
       "SLOW 4\nIF ERRORLEVEL 4 MARK four\nIF NOT ERRORLEVEL 5 MARK notfive\n", "",
       "[ four]\n[ notfive]\n", "", nullptr},
      {"a DOS program's input and output (DOSBox drops the blank before >)", "",
       "ECHO 6>C.TXT\nECODE <C.TXT\nIF ERRORLEVEL 6 MARK six\nMARK into >M.TXT\n"
       "MARK more >>M.TXT\n",
       "", "[ six]\n[ into ]\n[ more ]\n", "", "[ six]\n[ into]\n[ more]\n"},
      {"redirection: ECHO, TYPE, a native program, NUL for a DOS program", "",
       "ECHO one> R.TXT\nTOOL two >>R.TXT\nTYPE R.TXT\nMARK hidden >NUL\nTOOL gone >NUL\n", "",
       "[ hidden ]\n", "one\ntool two\n", nullptr},
  };
  bool sawOutput = false;  // M.TXT, the DOS program's redirected output
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(deck_ + "/R.TXT");
    fs::remove(deck_ + "/M.TXT");
    e2e::WriteFileBytes(deck_ + "/T.BAT", CrLf("@ECHO OFF\n" + c.batch));
    if (!c.sub.empty()) e2e::WriteFileBytes(deck_ + "/SUB.BAT", CrLf("@ECHO OFF\n" + c.sub));
    std::string log;
    std::string out = RunFdk(c.args, log);
    EXPECT_EQ(log, CrLf(c.log));
    EXPECT_EQ(out, c.out);
    const std::string fdkFile =
        fs::exists(deck_ + "/M.TXT") ? e2e::ReadFileBytes(deck_ + "/M.TXT") : "";
    if (!fdkFile.empty()) {
      EXPECT_EQ(fdkFile, "[ into ]\r\n[ more ]\r\n");
      sawOutput = true;
    }
    if (c.dosbox == nullptr) continue;
    EXPECT_EQ(RunDosBox(c.args), CrLf(std::string(c.dosbox) == "=" ? c.log : c.dosbox))
        << "DOSBox's shell";
  }
  EXPECT_TRUE(sawOutput);
  EXPECT_EQ(e2e::ReadFileBytes(deck_ + "/R.TXT"), "one\r\ntool two\n");
  // The runs' folders are gone, with the return codes DOSBox left in them.
  EXPECT_TRUE(fs::is_empty(root_ + "/TMP"));
}

}  // namespace
