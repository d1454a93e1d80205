/*
 * Turns a program's words into options and operands, and builds the help, version and error texts
 * from the same Program description. Parse is the centre: it looks each option word up in the
 * program's list joined with the two built-in options, collects name and value pairs in Parsed,
 * and stops at the first operand, at `--`, or at the first error. Help walks the same joined list,
 * so an option that can be parsed is also listed. HelpOrVersion does without Parse and looks at
 * one word only.
 */
#include "cli/command_line.h"

#include <algorithm>

#ifndef FDK_VERSION
#error "FDK_VERSION comes from the build (CMake's project version)"
#endif

namespace cli {

namespace {

// Parse recognises these two objects by address, so lookups must hand out pointers to them and not
// copies.
const Option kHelp{"help", 'h', "", "show this help and exit"};
const Option kVersion{"version", 0, "", "show the version and exit"};

// Holds pointers into p.options and to the constants above, valid while p lives and its options
// are not changed. The program's own options come first, so in a lookup they win over a built-in
// one of the same name or letter.
std::vector<const Option*> AllOptions(const Program& p) {
  std::vector<const Option*> all;
  for (const Option& o : p.options) all.push_back(&o);
  all.push_back(&kHelp);
  all.push_back(&kVersion);
  return all;
}

const Option* ByName(const Program& p, std::string_view name) {
  for (const Option* o : AllOptions(p))
    if (o->name == name) return o;
  return nullptr;
}

// Letter 0 stands for no short form, as with --version, and must not match a NUL character in a
// word.
const Option* ByLetter(const Program& p, char letter) {
  for (const Option* o : AllOptions(p))
    if (o->letter != 0 && o->letter == letter) return o;
  return nullptr;
}

// What the help shows in the left column: "-h, --help", "    --dump DIR".
std::string Label(const Option& o) {
  std::string s = o.letter ? std::string("-") + o.letter + ", " : std::string("    ");
  s += "--" + o.name;
  if (!o.value.empty()) s += " " + o.value;
  return s;
}

}  // namespace

bool Parsed::Has(std::string_view name) const {
  return std::any_of(given.begin(), given.end(), [&](const auto& g) { return g.first == name; });
}

std::string Parsed::Value(std::string_view name) const {
  // Searched from the back because a repeated option is stored once per use: after `--dump a -d b`
  // the answer is b.
  for (auto it = given.rbegin(); it != given.rend(); ++it)
    if (it->first == name) return it->second;
  return {};
}

int UsageError(const Program& program, std::string_view what, std::string_view why,
               std::ostream& err) {
  err << program.name << ": " << what << ": " << why << "\n"
      << "Try '" << program.name << " --help' for more information.\n";
  return kUsageError;
}

std::string Help(const Program& p) {
  std::string out;
  for (size_t i = 0; i < p.usage.size(); ++i)
    out += std::string(i == 0 ? "Usage: " : "       ") + p.name + " " + p.usage[i] + "\n";
  if (p.usage.empty()) out += "Usage: " + p.name + "\n";
  if (!p.about.empty()) out += p.about + (p.about.back() == '\n' ? "" : "\n");
  size_t width = 0;
  for (const Option* o : AllOptions(p)) width = std::max(width, Label(*o).size());
  out += "\nOptions:\n";
  for (const Option* o : AllOptions(p)) {
    std::string label = Label(*o);
    // Pads to the widest label plus two: beside the 14 characters of `-d, --dump DIR`, the 10 of
    // `-l, --loud` get six spaces.
    out += "  " + label + std::string(width - label.size() + 2, ' ') + o->help + "\n";
  }
  if (!p.more.empty()) out += "\n" + p.more + (p.more.back() == '\n' ? "" : "\n");
  return out;
}

std::string Said(const Program& p, std::string_view lines) {
  std::string out;
  while (!lines.empty()) {
    size_t end = lines.find('\n');
    std::string_view line = lines.substr(0, end);
    out += p.name + ": " + std::string(line) + "\n";
    // Without a final newline the rest is the last line; with one, nothing remains and no empty
    // line is added.
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  }
  return out;
}

std::string Version(const Program& p) { return p.name + " " + FDK_VERSION; }

int Parse(const Program& p, const std::vector<std::string>& args, Parsed& parsed,
          std::ostream& out, std::ostream& err) {
  parsed = {};
  size_t i = 0;
  // Returns 0 or kUsageError when the option ends the run, kGoOn otherwise.
  auto take = [&](const Option& o, std::string shown, const std::string* inlineValue,
                  bool mayTakeNext) -> int {
    if (&o == &kHelp || &o == &kVersion) {
      if (inlineValue) return UsageError(p, shown, "takes no value", err);
      out << (&o == &kHelp ? Help(p) : Version(p) + "\n");
      return 0;
    }
    std::string value;
    if (o.value.empty()) {
      if (inlineValue) return UsageError(p, shown, "takes no value", err);
    } else {
      if (inlineValue) {
        value = *inlineValue;
      } else if (mayTakeNext && i + 1 < args.size()) {
        // Moves the index shared with the loop below, so the value is not read again as an option
        // or operand. A leading dash makes no difference.
        value = args[++i];
      }
      // Covers a missing next word, `--dump=` and an empty next word alike.
      if (value.empty()) return UsageError(p, shown, "needs a value, " + o.value, err);
    }
    parsed.given.emplace_back(o.name, std::move(value));
    return kGoOn;
  };

  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() < 2 || a[0] != '-') break;  // the first operand ("-" is one)
    int code = kGoOn;
    if (a[1] == '-') {
      size_t eq = a.find('=');
      // For `--dump=out` the sign is at 6, so 6 - 2 = 4 characters give `dump`.
      std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      const Option* o = ByName(p, name);
      if (!o) return UsageError(p, "--" + name, "unknown option", err);
      std::string value = eq == std::string::npos ? "" : a.substr(eq + 1);
      code = take(*o, "--" + name, eq == std::string::npos ? nullptr : &value, true);
    } else {
      // Bundled letters (-ab); a letter that takes a value takes the rest
      // of the word, or the next word.
      for (size_t k = 1; k < a.size() && code == kGoOn; ++k) {
        const Option* o = ByLetter(p, a[k]);
        if (!o) return UsageError(p, std::string("-") + a[k], "unknown option", err);
        std::string rest = a.substr(k + 1);
        // In `-dout` the d takes `out`, and the break keeps o, u and t from being read as letters.
        if (!o->value.empty() && !rest.empty()) {
          code = take(*o, std::string("-") + a[k], &rest, false);
          break;
        }
        code = take(*o, std::string("-") + a[k], nullptr, k + 1 == a.size());
      }
    }
    if (code != kGoOn) return code;
  }
  parsed.operands.assign(args.begin() + static_cast<std::ptrdiff_t>(std::min(i, args.size())),
                         args.end());
  if (!p.operand.empty() && parsed.operands.empty())
    return UsageError(p, "missing operand",
                      p.operand + (p.operandWhat.empty() ? "" : ", " + p.operandWhat), err);
  // A negative limit means any number. Otherwise the word at index maxOperands is the first one
  // too many: with 2, the third.
  if (p.maxOperands >= 0 && parsed.operands.size() > static_cast<size_t>(p.maxOperands)) {
    const std::string& extra = parsed.operands[static_cast<size_t>(p.maxOperands)];
    std::string why = p.maxOperands == 0 ? "extra operand: " + p.name + " takes none"
                                         : "extra operand";
    // An option written after the operand, as other programs may allow.
    if (p.maxOperands > 0 && extra.size() > 1 && extra[0] == '-')
      why += "; options come before " + (p.operand.empty() ? "the operands" : p.operand);
    return UsageError(p, extra, why, err);
  }
  return kGoOn;
}

int Parse(const Program& p, int argc, char** argv, Parsed& parsed, std::ostream& out,
          std::ostream& err) {
  std::vector<std::string> args;
  for (int k = 1; k < argc; ++k) args.emplace_back(argv[k]);
  return Parse(p, args, parsed, out, err);
}

int HelpOrVersion(const Program& p, int argc, char** argv, std::ostream& out) {
  if (argc < 2) return kGoOn;
  std::string_view first = argv[1];
  if (first == "-h" || first == "--help") {
    out << Help(p);
    return 0;
  }
  if (first == "--version") {
    out << Version(p) << "\n";
    return 0;
  }
  return kGoOn;
}

}  // namespace cli
