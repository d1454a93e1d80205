/*
 * Checks the command line reader from the outside: tables of words go through cli::Parse or
 * cli::HelpOrVersion, and the exit code, the options and operands read and the printed text are
 * compared. The tests share one made-up program, play, and change a copy of it where they need
 * other limits or help text. Given and Operands flatten a parse result into one string each, so a
 * table row can state it whole.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// A program with a flag, an option with a value and a letter for each, and
// one operand it needs.
cli::Program Player() {
  // The built-in options are not listed here, so their lines in the help come from cli::Help.
  // maxOperands stays at -1, so extra operands are accepted unless a test sets a limit.
  cli::Program p;
  p.name = "play";
  p.usage = {"[OPTION]... FILE"};
  p.about = "Plays FILE.";
  p.options = {{"dump", 'd', "DIR", "write stills into DIR"}, {"loud", 'l', "", "play loud"}};
  p.operand = "FILE";
  p.operandWhat = "the file to play";
  return p;
}

// The fields given and operands are compared only when the code is kGoOn, so rows for errors, help
// and version leave them empty.
struct Case {
  std::vector<std::string> args;
  int code;
  std::string given;     // name=value;... of the options read
  std::string operands;  // joined by '|'
  std::string err;       // the first line of the message
};

// A flag has an empty value and shows as `loud=;`. The order is that of the command line, repeats
// included.
std::string Given(const cli::Parsed& p) {
  std::string s;
  for (const auto& [name, value] : p.given) s += name + "=" + value + ";";
  return s;
}

std::string Operands(const cli::Parsed& p) {
  std::string s;
  // The bar goes before every operand but the first, so an empty list gives an empty string.
  for (size_t i = 0; i < p.operands.size(); ++i) s += (i ? "|" : "") + p.operands[i];
  return s;
}

TEST(CommandLine, ReadsOptionsBeforeTheFirstOperandOnly) {
  const std::vector<Case> cases = {
      {{"a.gl"}, cli::kGoOn, "", "a.gl", ""},
      {{"--loud", "a.gl"}, cli::kGoOn, "loud=;", "a.gl", ""},
      {{"--dump", "out", "a.gl"}, cli::kGoOn, "dump=out;", "a.gl", ""},
      {{"--dump=out", "a.gl"}, cli::kGoOn, "dump=out;", "a.gl", ""},
      {{"-dout", "a.gl"}, cli::kGoOn, "dump=out;", "a.gl", ""},
      {{"-ld", "out", "a.gl"}, cli::kGoOn, "loud=;dump=out;", "a.gl", ""},
      // After the first operand every word is an operand, options or not.
      {{"a.gl", "--loud", "-x"}, cli::kGoOn, "", "a.gl|--loud|-x", ""},
      {{"my", "file.gl"}, cli::kGoOn, "", "my|file.gl", ""},
      // "--" ends the options; "-" is an operand.
      {{"--", "--loud"}, cli::kGoOn, "", "--loud", ""},
      {{"--loud", "--", "-", "b"}, cli::kGoOn, "loud=;", "-|b", ""},
      {{"-"}, cli::kGoOn, "", "-", ""},
      // A value that starts with a dash is still the option's value.
      {{"--dump", "-x", "a.gl"}, cli::kGoOn, "dump=-x;", "a.gl", ""},
      {{"--bogus", "a.gl"}, cli::kUsageError, "", "", "play: --bogus: unknown option"},
      {{"--bogus=1"}, cli::kUsageError, "", "", "play: --bogus: unknown option"},
      {{"-x", "a.gl"}, cli::kUsageError, "", "", "play: -x: unknown option"},
      {{"-lx", "a.gl"}, cli::kUsageError, "", "", "play: -x: unknown option"},
      {{"--lou", "a.gl"}, cli::kUsageError, "", "", "play: --lou: unknown option"},
      {{"--loud=yes", "a.gl"}, cli::kUsageError, "", "", "play: --loud: takes no value"},
      {{"--dump"}, cli::kUsageError, "", "", "play: --dump: needs a value, DIR"},
      {{"--dump="}, cli::kUsageError, "", "", "play: --dump: needs a value, DIR"},
      {{"-d"}, cli::kUsageError, "", "", "play: -d: needs a value, DIR"},
      {{}, cli::kUsageError, "", "", "play: missing operand: FILE, the file to play"},
      {{"--loud", "--"}, cli::kUsageError, "", "", "play: missing operand: FILE, the file to play"},
      {{"--help=x"}, cli::kUsageError, "", "", "play: --help: takes no value"},
      {{"--help"}, 0, "", "", ""},
      {{"-h", "--bogus"}, 0, "", "", ""},
      {{"--version", "a.gl"}, 0, "", "", ""},
      // In order: a wrong option before --help is the error.
      {{"--bogus", "--help"}, cli::kUsageError, "", "", "play: --bogus: unknown option"},
  };
  for (const Case& c : cases) {
    std::string words;
    // Brackets show the word boundaries in a failure message, where `[my file]` and `[my][file]`
    // would otherwise look alike.
    for (const auto& a : c.args) words += "[" + a + "]";
    cli::Parsed parsed;
    // New streams for each row, since text from an earlier one would spoil the comparisons below.
    std::ostringstream out, err;
    int code = cli::Parse(Player(), c.args, parsed, out, err);
    EXPECT_EQ(code, c.code) << words << " " << err.str();
    // With no message find gives npos and the whole, empty string is taken, which matches a row
    // with an empty err.
    std::string firstLine = err.str().substr(0, err.str().find('\n'));
    EXPECT_EQ(firstLine, c.err) << words;
    if (code == cli::kUsageError) {
      // Compares the full text, so a second message or a missing hint fails as well.
      EXPECT_EQ(err.str(), c.err + "\nTry 'play --help' for more information.\n") << words;
      EXPECT_EQ(out.str(), "") << words;
    }
    if (code == cli::kGoOn) {
      EXPECT_EQ(Given(parsed), c.given) << words;
      EXPECT_EQ(Operands(parsed), c.operands) << words;
      EXPECT_EQ(out.str() + err.str(), "") << words;
    }
  }
}

TEST(CommandLine, LastValueCounts) {
  cli::Parsed parsed;
  std::ostringstream out, err;
  // The long and the short form store the same name, so b from -d overrides a from --dump.
  ASSERT_EQ(cli::Parse(Player(), {"--dump", "a", "-d", "b", "f"}, parsed, out, err), cli::kGoOn);
  EXPECT_TRUE(parsed.Has("dump"));
  EXPECT_FALSE(parsed.Has("loud"));
  EXPECT_EQ(parsed.Value("dump"), "b");
  EXPECT_EQ(parsed.Value("loud"), "");
}

TEST(CommandLine, OperandLimit) {
  cli::Program none = Player();
  none.operand.clear();
  // 0 means no operands at all, unlike the default -1. The operand name is cleared as well, or an
  // empty command line would fail with "missing operand" before the limit is tested.
  none.maxOperands = 0;
  cli::Program two = none;
  two.maxOperands = 2;
  struct Limit {
    // Refers to none or two above, which outlive the table.
    const cli::Program& program;
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Limit> cases = {
      {none, {}, ""},
      {none, {"--loud"}, ""},
      {none, {"x"}, "play: x: extra operand: play takes none\n"},
      {two, {"a", "b"}, ""},
      {two, {"a", "b", "c", "d"}, "play: c: extra operand\n"},
      {two, {"a", "b", "--loud"}, "play: --loud: extra operand; options come before the operands\n"},
  };
  for (const Limit& c : cases) {
    cli::Parsed parsed;
    std::ostringstream out, err;
    int code = cli::Parse(c.program, c.args, parsed, out, err);
    EXPECT_EQ(code, c.err.empty() ? cli::kGoOn : cli::kUsageError) << c.args.size();
    // Keeps the newline. With no message npos + 1 wraps to 0, and substr gives an empty string.
    EXPECT_EQ(err.str().substr(0, err.str().find('\n') + 1), c.err);
  }
}

// One line an option, --help and --version among them, in one column.
TEST(CommandLine, HelpListsEveryOptionOnALine) {
  // The second usage line must be indented to the width of `Usage: `. Neither about nor more ends
  // in a newline here, so Help has to add both.
  cli::Program p = Player();
  p.usage.push_back("--dump DIR FILE");
  p.more = "Exit status: 0 played.";
  EXPECT_EQ(cli::Help(p),
            "Usage: play [OPTION]... FILE\n"
            "       play --dump DIR FILE\n"
            "Plays FILE.\n"
            "\n"
            "Options:\n"
            "  -d, --dump DIR  write stills into DIR\n"
            "  -l, --loud      play loud\n"
            "  -h, --help      show this help and exit\n"
            "      --version   show the version and exit\n"
            "\n"
            "Exit status: 0 played.\n");
}

// Empty input gives no prefix at all, and a last line without a newline gets one.
TEST(CommandLine, SaidLinesBecomeTheProgramsOwn) {
  EXPECT_EQ(cli::Said(Player(), ""), "");
  EXPECT_EQ(cli::Said(Player(), "one\n"), "play: one\n");
  EXPECT_EQ(cli::Said(Player(), "one\ntwo"), "play: one\nplay: two\n");
}

// The shell's own arguments: only an exact first word is help or version.
TEST(CommandLine, HelpOrVersionOnlyAsTheWholeFirstArgument) {
  struct Row {
    std::vector<std::string> args;
    int code;
    bool help;
  };
  const std::vector<Row> rows = {
      {{}, cli::kGoOn, false},          {{"START"}, cli::kGoOn, false},
      {{"--bogus"}, cli::kGoOn, false}, {{"START", "--help"}, cli::kGoOn, false},
      {{"--helpx"}, cli::kGoOn, false}, {{"-h"}, 0, true},
      {{"--help", "x"}, 0, true},       {{"--version"}, 0, false},
  };
  for (const Row& r : rows) {
    std::vector<std::string> words = {"play"};
    words.insert(words.end(), r.args.begin(), r.args.end());
    std::vector<char*> argv;
    // The pointers refer into words, which must not grow or change from here on.
    for (auto& w : words) argv.push_back(w.data());
    std::ostringstream out;
    int code = cli::HelpOrVersion(Player(), static_cast<int>(argv.size()), argv.data(), out);
    EXPECT_EQ(code, r.code) << words.size();
    if (code == cli::kGoOn) {
      EXPECT_EQ(out.str(), "");
    }
    if (r.help) {
      EXPECT_EQ(out.str(), cli::Help(Player()));
    }
    if (code == 0 && !r.help) {
      EXPECT_EQ(out.str(), cli::Version(Player()) + "\n");
    }
  }
}

}  // namespace
