// flikdeck-setup: prepares a FlikDeck directory, what a DOS user had in
// C:\FLIKDECK: the shell, the title picture, a player, FDK.BAT and, on
// request, sample animations. Run again, it refreshes its own links and
// never overwrites what the user put there (a real GRASPRT.EXE, FLIKDECK.CNF).
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "dos/dos.h"
#include "gl/samples.h"

namespace fs = std::filesystem;

namespace {

constexpr char kRestingBatch[] = "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK START\r\n";

void Usage(std::ostream& out) {
  out << "Usage: flikdeck-setup DIR [--player GRASPRT.EXE] [--shell FLIKDECK] [--samples]\n"
         "Prepares DIR as a FlikDeck directory:\n"
         "  FLIKDECK.EXE  a link to the flikdeck program (beside this one, or --shell)\n"
         "  FLIKPIC.EXE   a link to the title picture flikpic\n"
         "  GRASPRT.EXE   a copy of the player given with --player (a real GRASP\n"
         "                player, run through DOSBox), else a link to the stand-in flikplay\n"
         "  FDK.BAT       the launch batch file, when missing\n"
         "  ANIMS\\        with --samples: sample .GL animations, and a FLIKDECK.CNF\n"
         "                that opens them, when there is none yet\n"
         "Run it again at any time: it never overwrites FLIKDECK.CNF, FDK.BAT, a\n"
         "real GRASPRT.EXE or a file it did not make. Then: cd DIR && fdk\n";
}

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

}  // namespace

int main(int argc, char** argv) {
  std::string dirArg, player, shell;
  bool samples = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage(std::cout);
      return 0;
    }
    if (a == "--version") {
      std::cout << "flikdeck-setup (FlikDeck) 2.1\n";
      return 0;
    }
    if ((a == "--player" || a == "--shell") && i + 1 < argc) {
      (a == "--player" ? player : shell) = argv[++i];
    } else if (a == "--samples") {
      samples = true;
    } else if (!a.empty() && a[0] != '-' && dirArg.empty()) {
      dirArg = a;
    } else {
      Usage(std::cerr);
      return 2;
    }
  }
  if (dirArg.empty()) {
    Usage(std::cerr);
    return 2;
  }

  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  fs::path bin = ec ? fs::path(argv[0]).parent_path() : self.parent_path();
  fs::path shellProgram = shell.empty() ? bin / "flikdeck" : fs::absolute(shell);
  if (!IsExecutableFile(shellProgram)) {
    std::cerr << "flikdeck-setup: no flikdeck program at " << shellProgram
              << "; name it with --shell\n";
    return 1;
  }
  fs::path playerFile;
  if (!player.empty()) {
    playerFile = fs::absolute(player);
    if (!fs::is_regular_file(playerFile, ec)) {
      std::cerr << "flikdeck-setup: no player at " << playerFile << "\n";
      return 1;
    }
  }

  fs::create_directories(dirArg, ec);
  if (!fs::is_directory(dirArg, ec)) {
    std::cerr << "flikdeck-setup: cannot make the folder " << dirArg << "\n";
    return 1;
  }
  const fs::path dir = fs::canonical(dirArg, ec);
  std::cout << "Setting up FlikDeck in " << dir.string() << "\n";

  bool ok = Link(dir, "FLIKDECK.EXE", fs::canonical(shellProgram, ec));
  if (fs::path pic = bin / "flikpic"; IsExecutableFile(pic))
    ok &= Link(dir, "FLIKPIC.EXE", pic);
  else
    Say("FLIKPIC.EXE", "left out: no flikpic beside flikdeck-setup");

  const fs::path grasp = dir / "GRASPRT.EXE";
  // Ours is a link to the stand-in; a file, or a link to anything else, is the user's player.
  const bool standIn = IsLink(grasp) && fs::read_symlink(grasp, ec).filename() == "flikplay";
  if (Exists(grasp) && !standIn) {
    Say("GRASPRT.EXE", player.empty() ? "kept (your player)"
                                      : "kept (your player; remove it first to replace it)");
  } else if (!player.empty()) {
    fs::remove(grasp, ec);
    fs::copy_file(playerFile, grasp, ec);
    if (ec) {
      std::cerr << "flikdeck-setup: cannot copy the player: " << ec.message() << "\n";
      ok = false;
    } else {
      Say("GRASPRT.EXE", "copied from " + playerFile.string());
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

  if (samples) {
    const fs::path anims = dir / "ANIMS";
    fs::create_directories(anims, ec);
    int written = 0;
    for (const auto& s : gl::SampleArchives()) {
      if (Exists(anims / s.name)) continue;
      ok &= WriteNew(anims / s.name, s.bytes);
      ++written;
    }
    Say("ANIMS\\", std::to_string(written) + " sample animations written");

    // The settings that open the samples; the shell itself would start in its own folder.
    if (!Exists(dir / "FLIKDECK.CNF")) {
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
  if (!ok) return 1;
  std::cout << "Now: cd " << dir.string() << " && fdk\n";
  return 0;
}
