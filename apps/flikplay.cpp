// flikplay: the stand-in for GRASPRT.EXE on machines without a real GRASP
// player. It plays a .GL archive's script with its PIC pictures and CLP
// clips, in a window when there is a display, else in the terminal; with
// --dump it writes the frames as PNG stills instead. An archive of the
// project's own text-screen clips is listed and its clips drawn as before.
#include <langinfo.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "dos/dos.h"
#include "flikplay_export.h"
#include "gl/ansi.h"
#include "gl/archive.h"
#include "gl/picture.h"
#include "gl/runner.h"
#include "gl/stages.h"
#include "host/gif_decoder.h"
#include "host/png_file.h"
#include "host/sdl_speaker.h"
#include "host/sdl_window.h"
#include "host/terminal_picture.h"
#include "kit/cp437.h"

namespace fs = std::filesystem;

namespace {

// A .GL file is a few hundred kilobytes at most; this only keeps a stray
// huge file out of memory.
constexpr uintmax_t kMaxArchive = 64u << 20;
constexpr int kMaxStills = 1000;
// Commands without a frame before --dump gives up on a script that loops unseen.
constexpr long kMaxQuietCommands = 5000000;

const cli::Program kFlikplay{
    "flikplay",
    {"[OPTION]... FILE.GL", "--dump DIR FILE.GL", "--export OUT [--hold SECONDS] FILE.GL...",
     "--export DIR/ [--hold SECONDS] FILE.GL..."},
    "Stands in for the GRASP player GRASPRT.EXE: plays the script of a .GL archive\n"
    "with its PIC pictures, CLP clips, fonts and GIF pictures, in a window when\n"
    "there is a display, else in the terminal. Any key goes on where the script\n"
    "waits; Esc ends.\n"
    "FILE may also be a loose script (.TXT) with its pictures beside it. FILE is\n"
    "a DOS path as FlikDeck passes it (C:\\HOME\\ANN\\ANIMS\\DEMO.GL, drives from\n"
    "FDK_DRIVES) or a host path; the words of a path with blanks are joined again.\n"
    "Commands the player does not play are named on standard error at the end.",
    {{"dump", 0, "DIR", "write each frame shown at a wait or the end as DIR/frame-0001.png, ..."},
     {"export", 0, "OUT", "write the show in real time to OUT.gif, OUT.webm or OUT.mp4"},
     {"hold", 0, "SECONDS", "with --export: how long a WAITKEY without a time waits (2)"}},
    "FILE.GL",
    "the archive to play",
    -1,
    "--dump does not wait: a frame is written at each WAITKEY, WAIT and FLY or FLOAT\n"
    "step with a delay; it stops after 1000 frames or when a loop comes round to a\n"
    "frame already written. --export stops where --dump does: a GIF of a show that\n"
    "came round loops for ever, one of a show that ends plays once. An OUT that ends\n"
    "in / is a folder: each FILE.GL becomes DIR/FILE.gif.\n"
    "Exit status: 0 when played; 1 when the file is missing or not a valid archive,\n"
    "when nothing of the show could be shown (every picture refused), or when --dump\n"
    "stopped a script that ran on without a frame (for --export: when any file\n"
    "failed, and no file is left of it); 2 for a wrong command line or a format this\n"
    "build does not write."};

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

// Glyphs go out as UTF-8 where the locale's codeset is UTF-8, else as ASCII.
bool g_utf8 = true;

// DOS text for a terminal: CR LF and LF end lines, Ctrl-Z ends the text, and
// every other control byte or byte above 0x7E is shown as its CP437 glyph, so
// an archive cannot send escape sequences to the terminal.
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

// The project's own archives of text-screen clips: listed, and the clips drawn.
int ListArchive(const std::string& arg, const gl::Archive& archive) {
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

// Whether the archive is one of ours: text-screen clips and no picture of GRASP's.
bool TextClipsOnly(const gl::Archive& archive) {
  bool ours = false;
  for (const auto& m : archive.members) {
    gl::Picture p;
    gl::Image img;
    if (gl::ReadPicture(m.data, p).empty())
      ours = true;
    else if ((gl::HasExtension(m.name, ".PIC") || gl::HasExtension(m.name, ".CLP")) &&
             gl::DecodePicture(m.data, img).empty())
      return false;
  }
  return ours;
}

// The runner's view on a window or a terminal.
class TerminalView : public gl::View {
 public:
  explicit TerminalView(host::TerminalPicture& t) : t_(t) {}
  void Present(const gl::Screen& s) override {
    s.ToRgb(rgb_);
    t_.Show(rgb_.data(), s.width(), s.height());
  }
  gl::Wake Poll(int ms) override { return Wake(t_.Poll(ms)); }
  int Key() const override { return t_.key(); }
  static gl::Wake Wake(host::ViewKey k) {
    return k == host::ViewKey::Escape ? gl::Wake::Escape
           : k == host::ViewKey::Key  ? gl::Wake::Key
                                      : gl::Wake::Timeout;
  }

 private:
  host::TerminalPicture& t_;
  std::vector<uint8_t> rgb_;
};

class WindowView : public gl::View {
 public:
  explicit WindowView(host::SdlWindow& w) : w_(w) {}
  void Present(const gl::Screen& s) override {
    s.ToRgb(rgb_);
    w_.Show(rgb_.data(), s.width(), s.height());
  }
  gl::Wake Poll(int ms) override { return TerminalView::Wake(w_.Poll(ms)); }
  int Key() const override { return w_.key(); }

 private:
  host::SdlWindow& w_;
  std::vector<uint8_t> rgb_;
};

// GIF members, read by giflib in the host layer.
std::string DecodeGif(std::string_view bytes, gl::Image& out) {
  host::GifPicture gif;
  std::string why = host::DecodeGif(bytes, gif);
  if (!why.empty()) return why;
  out.width = gif.width;
  out.height = gif.height;
  out.bits = gif.bits;
  for (int i = 0; i < 256; ++i)
    out.palette[i] = {gif.palette[i * 3], gif.palette[i * 3 + 1], gif.palette[i * 3 + 2]};
  out.pixels = std::move(gif.pixels);
  return "";
}

gl::RunReport Play(const gl::Library& lib, const std::string* script, gl::Stage& stage,
                   gl::RunOptions options = {}) {
  options.decodeGif = DecodeGif;
  return script ? gl::RunScript(lib, *script, stage, options)
                : gl::ShowPictures(lib, stage, options);
}

}  // namespace

// One line on standard error for a show that cannot start; on a terminal
// the DOS prompt for a key follows, so that the line is read before the
// caller's screen comes back.
int Fail(const std::string& what, bool interactive) {
  std::cerr << "flikplay: " << ShowText(what);
  if (interactive) {
    std::cerr << "Press any key to continue . . ." << std::flush;
    WaitKey();
    std::cerr << "\n";
  }
  return 1;
}

int main(int argc, char** argv) {
  // The codeset alone, as the shell takes it: numbers (the export's
  // seconds) keep their point in any language.
  std::setlocale(LC_CTYPE, "");
  g_utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  cli::Parsed args;
  if (int code = cli::Parse(kFlikplay, argc, argv, args, std::cout, std::cerr); code != cli::kGoOn)
    return code;
  if (args.Has("export")) {
    if (args.Has("dump"))
      return cli::UsageError(kFlikplay, "--export", "not with --dump", std::cerr);
    std::string what, why;
    int code = RunExport(args.Value("export"), args.Has("hold") ? args.Value("hold") : "2",
                         args.operands, what, why);
    return code == cli::kUsageError ? cli::UsageError(kFlikplay, what, why, std::cerr) : code;
  }
  if (args.Has("hold"))
    return cli::UsageError(kFlikplay, "--hold", "only with --export", std::cerr);
  const std::string dumpDir = args.Value("dump");
  // EXEC splits the tail at blanks; the shell's names never hold any, but a
  // typed path might, so the words are joined again into one path.
  std::string arg;
  for (size_t i = 0; i < args.operands.size(); ++i) arg += (i > 0 ? " " : "") + args.operands[i];
  if (arg.empty())
    return cli::UsageError(kFlikplay, "missing operand", "FILE.GL is empty", std::cerr);

  // A show that cannot start says why and, on a terminal, waits: the shell
  // (or fdk) takes the screen back at once, and the line would go unread.
  const bool interactive = dumpDir.empty() && ::isatty(0) && ::isatty(2);
  std::string host;
  struct stat st;
  if (!HostPathOf(arg, host) || ::stat(host.c_str(), &st) != 0) {
    return Fail(arg + ": file not found", interactive);
  }
  if (!S_ISREG(st.st_mode)) {
    return Fail(arg + ": not a file", interactive);
  }
  if (static_cast<uintmax_t>(st.st_size) > kMaxArchive) {
    return Fail(
        arg + ": not a GRASP archive: " + std::to_string(st.st_size) + " bytes is far too large",
        interactive);
  }
  std::ifstream in(host, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) {
    return Fail(arg + ": cannot be read", interactive);
  }

  // A loose script plays with the files beside it; an archive with its
  // members first, then the files beside the archive.
  const fs::path hostPath(host);
  gl::Archive archive;
  std::string scriptText;
  bool haveScript = false;
  if (gl::HasExtension(host, ".TXT")) {
    scriptText = bytes.str();
    haveScript = true;
  } else {
    std::string reason = gl::ReadArchive(bytes.str(), archive);
    if (!reason.empty()) {
      return Fail(arg + ": not a GRASP archive: " + reason, interactive);
    }
    if (const gl::Member* m = gl::ChooseScript(archive, hostPath.stem().string())) {
      scriptText = m->data;
      haveScript = true;
    }
  }
  std::string warnings;
  for (const std::string& w : archive.warnings) warnings += "flikplay: " + arg + ": " + w + "\n";
  if (dumpDir.empty() && TextClipsOnly(archive)) {
    std::cerr << warnings;
    return ListArchive(arg, archive);
  }
  gl::Library lib(std::move(archive), hostPath.parent_path());
  const std::string* script = haveScript ? &scriptText : nullptr;

  gl::RunReport report;
  std::string after;
  if (!dumpDir.empty()) {
    std::error_code ec;
    fs::create_directories(dumpDir, ec);
    std::vector<uint8_t> rgb;
    gl::StillsStage stills(
        [&](const gl::Screen& s, int n) {
          char name[32];
          std::snprintf(name, sizeof name, "frame-%04d.png", n);
          s.ToRgb(rgb);
          return host::WritePng((fs::path(dumpDir) / name).string(), rgb, s.width(), s.height());
        },
        kMaxStills);
    report = Play(lib, script, stills, {kMaxQuietCommands});
    std::cerr << warnings;
    if (!stills.error().empty()) {
      std::cerr << "flikplay: " << stills.error() << "\n";
      return 1;
    }
    std::cout << "flikplay: wrote " << stills.written()
              << (stills.written() == 1 ? " frame" : " frames") << " to " << dumpDir
              << (stills.loopClosed() ? " (a loop came round to a frame already written)"
                  : stills.written() >= kMaxStills ? " (the limit)"
                                                   : "")
              << "\n";
  } else {
    host::SdlSpeaker speaker;
    std::string why;
    std::unique_ptr<host::SdlWindow> window = host::SdlWindow::Open("flikplay: " + arg, why);
    std::unique_ptr<host::TerminalPicture> term;
    if (!window) term = host::TerminalPicture::Open(why);
    if (!window && !term) {
      // No display and no terminal: say what the archive holds.
      std::cerr << warnings;
      return ListArchive(arg, lib.archive());
    }
    std::unique_ptr<gl::View> view;
    if (window)
      view = std::make_unique<WindowView>(*window);
    else
      view = std::make_unique<TerminalView>(*term);
    gl::ViewStage stage(*view, speaker);
    report = Play(lib, script, stage);
    speaker.Silence();
    if (term) term->Close();
    window.reset();
    std::cerr << warnings;
  }
  std::string said = gl::DescribeReport(report);
  std::istringstream lines(said);
  // The lines quote the script, which comes from anywhere: its control
  // bytes are shown as glyphs, never sent to the terminal as they are.
  for (std::string line; std::getline(lines, line);) std::cerr << "flikplay: " << ShowText(line);
  // A show of which nothing could be shown failed, whatever frames went by:
  // the lines above name why, and on a terminal they are read before the
  // caller's screen comes back.
  if (!report.shown && !report.escaped)
    return Fail(arg + ": nothing of the show could be shown", interactive);
  return report.runaway ? 1 : 0;
}
