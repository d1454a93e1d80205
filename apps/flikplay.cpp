// flikplay: the stand-in for GRASPRT.EXE on machines without a real GRASP
// player. It shows what a .GL archive holds (its members, the script, the
// picture clips) and waits for a key, as a player waits at the end of a show.
#include <langinfo.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "gl/ansi.h"
#include "gl/archive.h"
#include "gl/picture.h"
#include "kit/cp437.h"

namespace {

// A .GL file is a few kilobytes; this only keeps a stray huge file out of memory.
constexpr uintmax_t kMaxArchive = 64u << 20;

void Usage(std::ostream& out) {
  out << "Usage: flikplay FILE.GL\n"
         "Stands in for the GRASP player GRASPRT.EXE: shows the members of a .GL\n"
         "archive, the text of its script and its picture clips, then waits for a key\n"
         "(not when standard input is not a terminal). FILE is a DOS path as FlikDeck\n"
         "passes it (C:\\HOME\\ANN\\ANIMS\\DEMO.GL, drives from FDK_DRIVES) or a host path.\n"
         "Exit code 0 when shown, 1 when the file is missing or not a valid archive.\n";
}

// The host file for the path the shell passed: a host path that exists as it
// stands, else a DOS path resolved on the machine.
bool HostPathOf(const std::string& arg, std::string& host) {
  struct stat st;
  if (arg.find('\\') == std::string::npos && arg.find(':') == std::string::npos &&
      ::stat(arg.c_str(), &st) == 0) {
    host = arg;
    return true;
  }
  std::ostringstream drivesErr;
  auto machine = dos::Machine::FromEnvironment(drivesErr);
  std::cerr << drivesErr.str();
  dos::Resolved r;
  if (machine->Resolve(arg, r) != dos::kOk || !r.exists) return false;
  host = r.host;
  return true;
}

// DOS text for a terminal: CR LF and LF end lines, Ctrl-Z ends the text, and
// every other control byte or byte above 0x7E is shown as its CP437 glyph, so
// an archive cannot send escape sequences to the terminal.
// Glyphs go out as UTF-8 where the locale's codeset is UTF-8, else as ASCII.
bool g_utf8 = true;

std::string ShowText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0x1A) break;
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F))
      out += static_cast<char>(c);
    else
      out += kit::Cp437ToText(c, g_utf8);
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

struct Clip {
  std::string name;
  gl::Picture picture;
};

// The clips side by side, each under its name, as many in a row as 78 columns hold.
std::string ShowClips(const std::vector<Clip>& clips) {
  std::string out;
  for (size_t first = 0; first < clips.size();) {
    size_t last = first, width = 0;
    while (last < clips.size()) {
      size_t w = std::max<size_t>(clips[last].picture.width, clips[last].name.size()) + 2;
      if (last > first && width + w > 78) break;
      width += w;
      ++last;
    }
    int rows = 0;
    for (size_t i = first; i < last; ++i) rows = std::max(rows, clips[i].picture.height);
    for (int y = -1; y < rows; ++y) {
      std::string line = "  ";
      for (size_t i = first; i < last; ++i) {
        const gl::Picture& p = clips[i].picture;
        int w = std::max<int>(p.width, static_cast<int>(clips[i].name.size()));
        if (y < 0) {
          line += clips[i].name + std::string(w - clips[i].name.size(), ' ');
        } else {
          if (y < p.height) line += gl::AnsiRow(p, y, 0, -1, g_utf8);
          line += std::string(y < p.height ? w - p.width : w, ' ');
        }
        line += "  ";
      }
      out += line + "\n";
    }
    first = last;
  }
  return out;
}

void WaitKey() {
  termios saved;
  if (!::isatty(0) || ::tcgetattr(0, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(0, TCSANOW, &raw);
  char c;
  [[maybe_unused]] ssize_t n = ::read(0, &c, 1);
  // The rest of a key's sequence (arrows send three bytes) must not reach the next program.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 1;
  ::tcsetattr(0, TCSANOW, &raw);
  char rest[32];
  while (::read(0, rest, sizeof rest) > 0) {
  }
  ::tcsetattr(0, TCSANOW, &saved);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(std::cout);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "flikplay (FlikDeck) 2.1\n";
    return 0;
  }
  std::setlocale(LC_ALL, "");
  g_utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  // EXEC splits the tail at blanks; the shell's names never hold any, but a
  // typed path might, so the words are joined again.
  std::string arg;
  for (int i = 1; i < argc; ++i) arg += (i > 1 ? " " : "") + std::string(argv[i]);
  if (arg.empty()) {
    Usage(std::cerr);
    return 1;
  }

  std::string host;
  struct stat st;
  if (!HostPathOf(arg, host) || ::stat(host.c_str(), &st) != 0) {
    std::cerr << "flikplay: " << arg << ": file not found\n";
    return 1;
  }
  if (!S_ISREG(st.st_mode)) {
    std::cerr << "flikplay: " << arg << ": not a file\n";
    return 1;
  }
  if (static_cast<uintmax_t>(st.st_size) > kMaxArchive) {
    std::cerr << "flikplay: " << arg << ": not a GRASP archive: " << st.st_size
              << " bytes is far too large\n";
    return 1;
  }
  std::ifstream in(host, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) {
    std::cerr << "flikplay: " << arg << ": cannot be read\n";
    return 1;
  }
  gl::Archive archive;
  std::string reason = gl::ReadArchive(bytes.str(), archive);
  if (!reason.empty()) {
    std::cerr << "flikplay: " << arg << ": not a GRASP archive: " << reason << "\n";
    return 1;
  }

  std::string out;
  if (::isatty(1)) out += "\x1b[0m\x1b[H\x1b[2J";
  out += "GRASP stand-in player: " + ShowText(arg);
  out += "\n  Member          Bytes\n";
  for (const auto& m : archive.members) {
    std::string size = std::to_string(m.data.size());
    out += "  " + m.name + std::string(16 - m.name.size(), ' ') +
           std::string(size.size() < 5 ? 5 - size.size() : 0, ' ') + size + "\n";
  }
  std::vector<Clip> clips;
  for (const auto& m : archive.members) {
    if (gl::HasExtension(m.name, ".TXT")) {
      out += "\nScript " + m.name + ":\n" + ShowText(m.data);
    } else if (gl::HasExtension(m.name, ".CLP")) {
      Clip c{m.name, {}};
      std::string why = gl::ReadPicture(m.data, c.picture);
      if (why.empty())
        clips.push_back(std::move(c));
      else
        out += "\nPicture " + m.name + ": " + why + "\n";
    }
  }
  if (!clips.empty()) out += "\n" + ShowClips(clips);
  bool wait = ::isatty(0);
  if (wait) out += "\nPress any key to go on.";  // no line end: 25 rows are full
  std::cout << out << std::flush;
  if (wait) {
    WaitKey();
    std::cout << "\n";
  }
  return 0;
}
