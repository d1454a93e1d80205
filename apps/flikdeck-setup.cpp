// flikdeck-setup: prepares a FlikDeck directory, what a DOS user had in
// C:\FLIKDECK: the shell, the title picture, a player, FDK.BAT and, on
// request, sample animations. Run again, it refreshes its own links and
// never overwrites what the user put there (a real GRASPRT.EXE, FLIKDECK.CNF)
// unless told to with --force.
//
// Exit codes follow the usual habit: 0 done, 1 something could not be done,
// 2 the command line was wrong.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/command_line.h"
#include "dos/dos.h"
#include "gl/samples.h"

namespace fs = std::filesystem;

namespace {

constexpr char kRestingBatch[] = "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK START\r\n";
constexpr int kFailed = 1;

const cli::Program kSetup{
    "flikdeck-setup",
    {"[OPTION]... DIR"},
    "Prepares DIR as a FlikDeck directory (DIR may exist; its parent must):\n"
    "  FLIKDECK.EXE  a link to the flikdeck program (beside this one, or --shell)\n"
    "  FLIKPIC.EXE   a link to the title picture flikpic\n"
    "  GRASPRT.EXE   a copy of the player given with --player (a real GRASP\n"
    "                player, run through DOSBox), else a link to the stand-in flikplay\n"
    "  FDK.BAT       the launch batch file, when missing\n"
    "  ANIMS\\        with --samples: sample .GL animations, and a FLIKDECK.CNF\n"
    "                that opens them, when there is none yet\n"
    "Run it again at any time: it never overwrites FLIKDECK.CNF, FDK.BAT or a\n"
    "file it did not make. A GRASPRT.EXE of your own is replaced by --player\n"
    "only with --force. Its last line is the command that starts FlikDeck there.",
    {{"player", 0, "GRASPRT.EXE", "copy this GRASP player into DIR"},
     {"force", 0, "", "with --player: replace a player of your own already there"},
     {"shell", 0, "FLIKDECK", "link this flikdeck program, not the one beside flikdeck-setup"},
     {"samples", 0, "", "write the sample animations into DIR/ANIMS"}},
    "DIR",
    "the folder to set up",
    1,
    "Exit status: 0 done, 1 something could not be done, 2 a wrong command line."};

void Say(const std::string& name, const std::string& what) {
  std::cout << "  " << name << std::string(name.size() < 14 ? 14 - name.size() : 1, ' ') << what
            << "\n";
}

bool IsLink(const fs::path& p) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(p, ec));
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// A link of ours is made or refreshed; any other file there is the user's.
bool Link(const fs::path& dir, const std::string& name, const fs::path& target) {
  fs::path at = dir / name;
  std::error_code ec;
  if (Exists(at) && !IsLink(at)) {
    Say(name, "kept (a file of your own)");
    return true;
  }
  if (IsLink(at)) fs::remove(at, ec);
  fs::create_symlink(target, at, ec);
  if (ec) {
    std::cerr << "flikdeck-setup: cannot link " << at << ": " << ec.message() << "\n";
    return false;
  }
  Say(name, "-> " + target.string());
  return true;
}

bool WriteNew(const fs::path& at, const std::string& bytes) {
  std::ofstream f(at, std::ios::binary | std::ios::trunc);
  f << bytes;
  if (!f.flush()) {
    std::cerr << "flikdeck-setup: cannot write " << at << "\n";
    return false;
  }
  return true;
}

bool IsExecutableFile(const fs::path& p) {
  std::error_code ec;
  fs::file_status st = fs::status(p, ec);
  return fs::is_regular_file(st) && (st.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// The player is copied beside its final name and renamed over it, so a
// failed copy never leaves the folder without the player it had.
bool CopyPlayer(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::path temp = to.parent_path() / (".GRASPRT.EXE." + std::to_string(::getpid()));
  fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temp, to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    std::cerr << "flikdeck-setup: cannot copy the player: " << ec.message() << "\n";
    return false;
  }
  return true;
}

// A word the POSIX shell takes as it stands, quoted only where it must be.
std::string ShellWord(const std::string& s) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./-+,:@%";
  if (!s.empty() && s.find_first_not_of(kPlain) == std::string::npos) return s;
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The first executable `name` on the PATH, as a shell would find it.
fs::path OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (true) {
    size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    fs::path candidate = fs::path(entry.empty() ? "." : std::string(entry)) / name;
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

// How to start fdk from anywhere: its bare name when the PATH finds this very
// fdk, else its full path (before installing, fdk is only in the build folder).
std::string FdkCommand(const fs::path& bin) {
  const fs::path beside = bin / "fdk";
  std::error_code ec;
  const fs::path found = OnPath("fdk");
  if (!IsExecutableFile(beside)) return "fdk";
  if (!found.empty() && fs::equivalent(found, beside, ec)) return "fdk";
  return ShellWord(fs::canonical(beside, ec).string());
}

// DIR itself may be made, but never its parents: a mistyped path is refused
// rather than grown into a tree of folders.
bool MakeDir(const std::string& dirArg) {
  std::error_code ec;
  fs::path dir = fs::absolute(dirArg, ec);
  if (fs::is_directory(dir, ec)) return true;
  if (Exists(dir)) {
    std::cerr << "flikdeck-setup: " << dirArg << " exists and is not a folder\n";
    return false;
  }
  fs::path parent = (dir.filename().empty() ? dir.parent_path() : dir).parent_path();
  if (!fs::is_directory(parent, ec)) {
    std::cerr << "flikdeck-setup: cannot make " << dirArg << ": the folder " << parent.string()
              << " does not exist\n";
    return false;
  }
  fs::create_directory(dir, ec);
  if (ec) {
    std::cerr << "flikdeck-setup: cannot make " << dirArg << ": " << ec.message() << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  cli::Parsed args;
  if (int code = cli::Parse(kSetup, argc, argv, args, std::cout, std::cerr); code != cli::kGoOn)
    return code;
  struct {
    std::string dir, player, shell;
    bool samples, force;
  } const opt{args.operands.at(0), args.Value("player"), args.Value("shell"),
              args.Has("samples"), args.Has("force")};
  if (opt.force && opt.player.empty())
    return cli::UsageError(kSetup, "--force", "it replaces a player: give --player", std::cerr);

  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  fs::path bin = ec ? fs::path(argv[0]).parent_path() : self.parent_path();
  fs::path shellProgram = opt.shell.empty() ? bin / "flikdeck" : fs::absolute(opt.shell);
  if (!IsExecutableFile(shellProgram)) {
    std::cerr << "flikdeck-setup: no flikdeck program at " << shellProgram
              << "; name it with --shell\n";
    return kFailed;
  }
  fs::path playerFile;
  if (!opt.player.empty()) {
    playerFile = fs::absolute(opt.player);
    if (!fs::is_regular_file(playerFile, ec)) {
      std::cerr << "flikdeck-setup: no player at " << playerFile << "\n";
      return kFailed;
    }
  }

  if (!MakeDir(opt.dir)) return kFailed;
  const fs::path dir = fs::canonical(opt.dir, ec);

  // Ours is a link to the stand-in; a file, or a link to anything else, is
  // the user's player. Replacing it is refused before anything is changed.
  const fs::path grasp = dir / "GRASPRT.EXE";
  const bool standIn = IsLink(grasp) && fs::read_symlink(grasp, ec).filename() == "flikplay";
  const bool usersPlayer = Exists(grasp) && !standIn;
  const bool samePlayer =
      usersPlayer && !playerFile.empty() && fs::equivalent(grasp, playerFile, ec);
  if (usersPlayer && !playerFile.empty() && !opt.force && !samePlayer) {
    std::cerr << "flikdeck-setup: " << grasp.string()
              << " is a player of your own; it is kept.\n"
                 "To replace it with "
              << playerFile.string() << ", run again with --force.\n";
    return kFailed;
  }

  std::cout << "Setting up FlikDeck in " << dir.string() << "\n";
  bool ok = Link(dir, "FLIKDECK.EXE", fs::canonical(shellProgram, ec));
  if (fs::path pic = bin / "flikpic"; IsExecutableFile(pic))
    ok &= Link(dir, "FLIKPIC.EXE", pic);
  else
    Say("FLIKPIC.EXE", "left out: no flikpic beside flikdeck-setup");

  if (samePlayer || (usersPlayer && playerFile.empty())) {
    Say("GRASPRT.EXE", "kept (your player)");
  } else if (!playerFile.empty()) {
    // rename() replaces a link of ours itself, never the file it points to.
    if (CopyPlayer(playerFile, grasp)) {
      Say("GRASPRT.EXE",
          (usersPlayer ? "replaced by a copy of " : "copied from ") + playerFile.string());
    } else {
      ok = false;
    }
  } else if (fs::path stand = bin / "flikplay"; IsExecutableFile(stand)) {
    ok &= Link(dir, "GRASPRT.EXE", stand);
  } else {
    Say("GRASPRT.EXE", "left out: no flikplay beside flikdeck-setup; give one with --player");
  }

  if (!Exists(dir / "FDK.BAT")) {
    ok &= WriteNew(dir / "FDK.BAT", kRestingBatch);
    Say("FDK.BAT", "written");
  } else {
    Say("FDK.BAT", "kept");
  }

  if (opt.samples) {
    const fs::path anims = dir / "ANIMS";
    fs::create_directory(anims, ec);
    // A FLIKDECK.CNF naming a folder that is not there would greet the
    // user with a configuration error at the first start.
    const bool folder = fs::is_directory(anims);
    if (!folder) {
      std::cerr << "flikdeck-setup: cannot make the folder " << anims
                << (ec ? ": " + ec.message() : std::string(": a file of that name is in the way"))
                << "\n";
      ok = false;
    } else {
      int written = 0;
      for (const auto& s : gl::SampleArchives()) {
        if (Exists(anims / s.name)) continue;
        bool done = WriteNew(anims / s.name, s.bytes);
        ok &= done;
        written += done;
      }
      Say("ANIMS\\", std::to_string(written) + (written == 1 ? " sample animation written"
                                                             : " sample animations written"));
    }

    // The settings that open the samples; the shell itself would start in its own folder.
    if (!folder) {
      Say("FLIKDECK.CNF", Exists(dir / "FLIKDECK.CNF") ? "kept" : "not written");
    } else if (!Exists(dir / "FLIKDECK.CNF")) {
      std::ostringstream drivesErr;
      auto machine = dos::Machine::FromEnvironment(drivesErr);
      std::string animDir = machine->DosPathOf(anims.string());
      std::string shellDir = machine->DosPathOf(dir.string());
      if (!animDir.empty() && !shellDir.empty()) {
        ok &= WriteNew(dir / "FLIKDECK.CNF",
                       "Do NOT mess with this file! You'll easily crash FlikDeck...\r\n"
                       "GL-directory....:\r\n" +
                           animDir + "\r\nPath to FLIKDECK: \r\n" + shellDir +
                           "\r\nStartup.........:\r\n \r\n");
        Say("FLIKDECK.CNF", "written: animations in " + animDir);
      }
    } else {
      Say("FLIKDECK.CNF", "kept");
    }
  }
  if (!ok) return kFailed;
  // The last line is a command that works when pasted as it stands, from
  // any folder: nothing else on it.
  std::cout << "To start FlikDeck there:\n"
            << "cd " << ShellWord(dir.string()) << " && " << FdkCommand(bin) << "\n";
  return 0;
}
