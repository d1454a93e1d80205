// The text of the batch language, as COMMAND.COM reads a line before it
// runs it: the expansion of %0-%9, %% and %NAME%, the redirections taken off
// a command, the words of a parameter list, and the parts of FOR and IF.
// Pure text: nothing here looks at files or runs anything.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

// The delimiters between a batch file's parameters and between the words of
// IF and FOR: blank, TAB, comma, semicolon and equals sign.
bool IsDelimiter(char c);

// Expands a batch line: %0-%9 from `args` (missing ones give nothing), %%
// gives %, %NAME% the value `lookup` finds (nothing for an unknown name). A
// % with no closing % is dropped, as is a % at the end of the line.
std::string Expand(std::string_view line, const std::vector<std::string>& args,
                   const std::function<std::optional<std::string>(std::string_view)>& lookup);

// Splits parameters as DOS does: at runs of delimiters.
std::vector<std::string> SplitParameters(std::string_view text);

// A command with its redirections taken off. `text` keeps every other byte
// as it stood, blanks included ("ECHO hi > A.TXT" is "ECHO hi ").
struct Redirections {
  std::string text;
  std::string in;           // the file of "<", or ""
  std::string out;          // the file of ">" or ">>", or ""
  bool append = false;      // ">>"
  bool pipe = false;        // a "|" stood in the command: not run here
  bool missingName = false; // a "<" or ">" with no name behind it
};
Redirections TakeRedirections(std::string_view command);

// "FOR %V IN (set) DO command", as it stands after expansion.
struct ForCommand {
  char var = 0;
  std::vector<std::string> set;  // the words of the set
  std::string command;           // what follows DO, as it stands
};
// False when the line is not a well-formed FOR (the words after "FOR").
bool ParseFor(std::string_view afterFor, ForCommand& out);
// The command with every %V replaced by `value`.
std::string Substitute(std::string_view command, char var, std::string_view value);

// "IF [NOT] ERRORLEVEL n | EXIST name | s1==s2 command".
struct IfCommand {
  enum Kind { kErrorLevel, kExist, kCompare } kind = kCompare;
  bool negate = false;
  int level = 0;              // kErrorLevel
  std::string name;           // kExist
  std::string left, right;    // kCompare
  std::string command;        // what runs when the condition holds
};
bool ParseIf(std::string_view afterIf, IfCommand& out);

}  // namespace batch
