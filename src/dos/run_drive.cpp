#include "dos/run_drive.h"

#include <algorithm>
#include <set>

#include "dos/names.h"

namespace dos::detail {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The links of one run, by host path, each under a name of its own: our DOS
// name of the entry where it is free, else the same name in a numbered
// subfolder ("2\A.GL"), so two files of one name in two folders stay apart.
class Links {
 public:
  std::string NameFor(const NamedPath& p) {
    for (const RunLink& l : links_) {
      if (l.host == p.host) return l.name;
    }
    std::string base = p.leaf.empty() ? std::string(1, DriveLetter(p.dos)) : p.leaf;
    std::string name = base;
    if (top_.count(base) || folders_.count(base)) {
      for (unsigned n = 2;; ++n) {
        std::string folder = std::to_string(n);
        if (top_.count(folder)) continue;
        name = folder + "\\" + base;
        if (all_.count(name)) continue;
        folders_.insert(folder);
        break;
      }
    } else {
      top_.insert(base);
    }
    all_.insert(name);
    links_.push_back({name, p.host});
    return name;
  }
  std::vector<RunLink>& links() { return links_; }

 private:
  std::vector<RunLink> links_;
  std::set<std::string> top_, folders_, all_;
};

// The letter of the run drive: the first one behind the machine's highest
// drive, else the highest free one below it. A: and B: stay the floppies'
// and Z: is DOSBox's own. 0 when every letter is taken.
char FreeLetter(const std::vector<char>& mounted) {
  auto taken = [&](char c) {
    return std::find(mounted.begin(), mounted.end(), c) != mounted.end();
  };
  char highest = 'B';
  for (char c : mounted) {
    if (Upper(c) < 'Z') highest = std::max(highest, Upper(c));
  }
  for (char c = static_cast<char>(highest + 1); c <= 'Y'; ++c) {
    if (!taken(c)) return c;
  }
  for (char c = 'Y'; c >= 'C'; --c) {
    if (!taken(c)) return c;
  }
  return 0;
}

// The length of the tail as the program sees it, with COMMAND.COM's blank.
size_t SeenLength(const std::string& tail) {
  return tail.empty() || IsBlank(tail[0]) ? tail.size() : tail.size() + 1;
}

struct Word {
  size_t start = 0, length = 0;
  bool named = false, moved = false;
  NamedPath path;
};

}  // namespace

Error PlanDosRun(const DosRunFacts& f, ExecRequest& req, std::string& why) {
  why.clear();
  Links links;
  const char letter = FreeLetter(f.mounted);
  bool needed = false;
  auto onRunDrive = [&](const NamedPath& p) {
    needed = true;
    return std::string{letter, ':', '\\'} + links.NameFor(p);
  };
  // Drive Z: is DOSBox's own; ours cannot be mounted under that letter.
  auto fits = [](const NamedPath& p, size_t limit) {
    return p.literal && p.dos.size() <= limit && DriveLetter(p.dos) != 'Z';
  };

  const bool moveCwd = !fits(f.currentDir, kDosMaxCurrentDir);
  if (moveCwd) {
    req.dosCurrentDir = onRunDrive(f.currentDir);
    req.drive = letter;
  } else {
    req.dosCurrentDir = f.currentDir.dos;
    req.drive = DriveLetter(f.currentDir.dos);
  }
  req.dosProgram = fits(f.program, kDosMaxPath) ? f.program.dos : onRunDrive(f.program);

  // A word stays as it is only where the other DOS reads it as we do: spelt
  // as our own name of the path, whole or relative to an unmoved current
  // directory. Switches ("/S") and bare drives ("D:") are no paths.
  const std::string& tail = f.tail;
  std::string cwdPrefix = f.currentDir.dos;
  if (cwdPrefix.empty() || cwdPrefix.back() != '\\') cwdPrefix += '\\';
  std::vector<Word> words;
  for (size_t i = 0; i < tail.size();) {
    while (i < tail.size() && IsBlank(tail[i])) ++i;
    size_t start = i;
    while (i < tail.size() && !IsBlank(tail[i])) ++i;
    if (i == start) break;
    Word w;
    w.start = start;
    w.length = i - start;
    std::string_view text(tail.data() + start, w.length);
    if (text[0] != '/' && !(text.size() == 2 && text[1] == ':') && f.lookup &&
        f.lookup(text, w.path)) {
      w.named = true;
      std::string spelt = Upper(text);
      bool same = spelt == w.path.dos || (!moveCwd && DriveLetter(spelt) == 0 && spelt[0] != '\\' &&
                                          cwdPrefix + spelt == w.path.dos);
      w.moved = !same || !fits(w.path, kDosMaxPath);
    }
    words.push_back(std::move(w));
  }
  auto compose = [&] {
    std::string out;
    size_t at = 0;
    for (Word& w : words) {
      out.append(tail, at, w.start - at);
      if (w.moved) {
        out += onRunDrive(w.path);
      } else {
        out.append(tail, w.start, w.length);
      }
      at = w.start + w.length;
    }
    out.append(tail, at, std::string::npos);
    return out;
  };
  std::string composed = compose();
  // Too long for DOS: the longest paths that still stand go onto the run drive too.
  while (SeenLength(composed) > kDosMaxTail) {
    Word* longest = nullptr;
    for (Word& w : words) {
      if (w.named && !w.moved && (!longest || w.length > longest->length)) longest = &w;
    }
    if (longest == nullptr) {
      // Every path that could go onto the run drive is there: the part left
      // too long is a word that names no file, and the user must find it.
      const Word* part = nullptr;
      for (const Word& w : words) {
        if (!w.moved && (!part || w.length > part->length)) part = &w;
      }
      why = "The command tail for " + f.program.dos + " is " +
            std::to_string(SeenLength(composed)) + " characters, more than the " +
            std::to_string(kDosMaxTail) + " that DOS holds";
      if (part != nullptr) {
        why += ", and its longest part, " + tail.substr(part->start, part->length) + " (" +
               std::to_string(part->length) +
               " characters), names no file that could be handed over shorter";
      }
      why += ": not running it";
      return kInvalidData;
    }
    longest->moved = true;
    composed = compose();
  }
  req.tail = composed;

  if (needed && letter == 0) {
    why = "No drive letter is free to give " + f.program.dos +
          " its paths in DOS's short form: not running it";
    return kNoFreeDrive;
  }
  req.runDrive = needed ? letter : 0;
  req.runLinks = needed ? std::move(links.links()) : std::vector<RunLink>{};
  return kOk;
}

}  // namespace dos::detail
