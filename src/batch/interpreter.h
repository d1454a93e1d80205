// fdk's batch interpreter: runs a batch file the way the DOS command
// interpreter does. It reads one line from the remembered byte offset,
// remembers the offset behind it, runs the line and reads on from the file
// as it then stands on disk; so a program that rewrites the batch file behind
// the line that started it decides what runs next.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "dos/dos.h"

namespace batch {

// The longest command line the interpreter keeps; the rest of a longer line
// is skipped up to its end.
constexpr size_t kMaxLine = 127;

// One line read from a batch file at an offset.
struct LineRead {
  bool found = false;  // false: the end of the file (or Ctrl-Z) was reached first
  std::string text;    // at most kMaxLine characters, without the line end
  size_t next = 0;     // offset of the next line
};

// Reads the line that starts at `offset` of `bytes`: it ends at CR (an LF
// behind it is skipped) or at a lone LF; Ctrl-Z ends the file, and the text
// before it on the same line still counts.
LineRead ReadLineAt(std::string_view bytes, size_t offset);
// The same, read from a host file: however long the line, no more of the
// file is held than the line's first characters. False when it cannot be read.
bool ReadLineFromFile(const std::string& hostPath, size_t offset, LineRead& line);

class Interpreter {
 public:
  // `out` receives what the interpreter itself writes (echo, messages);
  // `waitKey` is called by PAUSE.
  Interpreter(dos::Machine& machine, std::ostream& out, std::function<void()> waitKey);

  // Runs the batch file named by a DOS path until it ends. The exit code:
  // 0 when the batch ran to its end (or a GOTO found no label), 1 when the
  // batch file could not be opened at all.
  int Run(std::string_view batchPath);

  // Runs one command line as the interpreter would inside a batch.
  void RunLine(std::string_view line);

  bool EchoOn() const { return echo_; }

 private:
  bool Goto(std::string_view label);
  void RunProgram(std::string_view name, std::string_view tail);
  bool FindProgram(std::string_view name, std::string& dosPath, bool& isBatch);
  void ClearScreen();
  std::string Prompt() const;

  dos::Machine& machine_;
  std::ostream& out_;
  std::function<void()> waitKey_;
  bool echo_ = true;
  std::string batchPath_;  // full DOS path of the batch file being run
  size_t offset_ = 0;      // where the next line starts
  bool ended_ = false;     // the batch ends after the current line
};

}  // namespace batch
