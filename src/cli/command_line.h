// The command line of every FlikDeck program, read one way: GNU-style long
// options (--name, --name=VALUE, --name VALUE), short letters (-h, bundled or
// with a value), options only before the first operand, "--" ending them.
// -h/--help and --version are every program's own and come from here, so
// the help lists them and the version is the build's, never typed by hand.
// Usage errors are one line "PROG: what: why" and a hint to --help, with
// exit status 2, before the program has touched anything.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

constexpr int kGoOn = -1;
constexpr int kUsageError = 2;

struct Option {
  std::string name;   // the long name without its dashes: "dump"
  char letter = 0;    // the short form, 0 for none
  std::string value;  // what its value is called ("DIR"); empty for a flag
  std::string help;   // one line
};

struct Program {
  std::string name;                // "flikplay", the first word of every message
  std::vector<std::string> usage;  // the usage lines after the name: "[OPTION]... FILE.GL"
  std::string about;               // what the program does, a few lines
  std::vector<Option> options;     // --help and --version are added
  std::string operand;             // the operand that must be given ("FILE.GL"); empty: none must
  std::string operandWhat;         // what it is, for the message when it is missing
  int maxOperands = -1;            // -1: any number
  std::string more;                // after the options: exit status, environment
};

struct Parsed {
  std::vector<std::pair<std::string, std::string>> given;  // options in order, with their values
  std::vector<std::string> operands;
  bool Has(std::string_view name) const;
  // The value given last, or "" when the option was not given.
  std::string Value(std::string_view name) const;
};

// Reads `args` (the words after the program's name). Returns kGoOn with
// `parsed` filled, 0 after printing the help or the version on `out`, or
// kUsageError after the message on `err`.
int Parse(const Program& program, const std::vector<std::string>& args, Parsed& parsed,
          std::ostream& out, std::ostream& err);
int Parse(const Program& program, int argc, char** argv, Parsed& parsed, std::ostream& out,
          std::ostream& err);

// For a program whose arguments have a meaning of their own (the shell's
// START and INTER): only a first argument of exactly -h, --help or
// --version is read. Returns 0 after printing, else kGoOn.
int HelpOrVersion(const Program& program, int argc, char** argv, std::ostream& out);

// A usage error the program finds itself (a combination of options):
// "PROG: what: why" and the hint on `err`; returns kUsageError.
int UsageError(const Program& program, std::string_view what, std::string_view why,
               std::ostream& err);

// Lines said by a layer below the program (a setting left out), each made
// the program's own: "PROG: " before it.
std::string Said(const Program& program, std::string_view lines);

std::string Help(const Program& program);
std::string Version(const Program& program);  // "fdk 2.1.0"

}  // namespace cli
