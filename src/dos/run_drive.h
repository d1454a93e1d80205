// Inner part of EXEC for DOS programs: which paths a DOS program can be
// handed as our machine names them, and which go through a drive of the
// run's own, as DOS's SUBST gave one.
//
// A DOS program runs under another DOS (DOSBox) that mounts the same host
// folders under the same letters but names their entries itself: a host name
// that is not a plain 8.3 name gets a ~N alias numbered in that DOS's own
// order, and of two names that differ only in case one is renamed there too.
// Only a path whose every name is the host's own (case aside), with no twin
// in its folder and no '~', means the same file on both sides. DOS also keeps
// its own lengths: 79 characters for a path or a program, 66 for a current
// directory ("C:\" and 63), and 126 for a command tail with the blank that
// COMMAND.COM puts in front of it. Whatever breaks one of these rules is
// named through the run drive instead: one link per file or folder, named
// by our DOS name, so the program sees "K:\LONGNA~1.GL" for a file and
// "K:\LONGFO~1" as its current directory, which are short and mean the host
// entry that we listed. Writes still land in the real folders: the links
// point there, and paths that name nothing yet pass unchanged.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

namespace dos::detail {

constexpr size_t kDosMaxPath = 79;
constexpr size_t kDosMaxCurrentDir = 66;
constexpr size_t kDosMaxTail = 126;

// What the machine knows of one existing file or folder.
struct NamedPath {
  std::string dos;       // its whole DOS path ("C:\LONGNA~1\A.GL")
  std::string host;      // its host path
  std::string leaf;      // the DOS name of its last component; empty for a root
  bool literal = false;  // every component is the host's own name, as above
};

struct DosRunFacts {
  NamedPath program;
  NamedPath currentDir;
  std::string tail;
  std::vector<char> mounted;  // the machine's drive letters
  // The facts of a tail word that names an existing file or folder of ours;
  // false for any other word.
  std::function<bool(std::string_view word, NamedPath& out)> lookup;
};

// Fills the DOS side of `req` (dosProgram, tail, drive, dosCurrentDir,
// runDrive, runLinks). kNoFreeDrive when a run drive is needed and every
// letter is taken; kInvalidData when the tail stays longer than DOS holds
// even with its paths on the run drive. `why` then says it in one line.
Error PlanDosRun(const DosRunFacts& facts, ExecRequest& req, std::string& why);

}  // namespace dos::detail
