/*
 * Turns script text into a list of commands and a table of labels, and reads integers out of
 * arguments. ParseScript goes through the text once, line by line, and skips each line, files it
 * as a label or stores it as a command. Arguments stay text here; ParseNumber is a separate step
 * for a caller that needs a value.
 */
#include "gl/script.h"

#include <cctype>
#include <charconv>

namespace gl {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Use `out` only when this returns true: "12x" returns false but has already stored 12. The plus
// sign is dropped by hand because from_chars accepts only a minus.
bool ParseNumber(std::string_view text, int& out) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

Script ParseScript(std::string_view text) {
  Script s;
  if (size_t eof = text.find('\x1A'); eof != std::string_view::npos) text = text.substr(0, eof);
  int number = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++number;
    std::string_view whole = Trim(line);
    if (size_t semi = line.find(';'); semi != std::string_view::npos) line = line.substr(0, semi);
    line = Trim(line);
    if (line.empty()) continue;
    size_t wordEnd = 0;
    while (wordEnd < line.size() && !std::isspace(static_cast<unsigned char>(line[wordEnd])) &&
           line[wordEnd] != ',')
      ++wordEnd;
    std::string_view word = line.substr(0, wordEnd), rest = Trim(line.substr(wordEnd));
    if (rest.empty() && word.size() > 1 && (word.back() == ':' || word.front() == ':')) {
      std::string_view name = word.back() == ':' ? word.substr(0, word.size() - 1) : word.substr(1);
      // A label after the last command gets an index equal to lines.size(), one past the end.
      s.labels.emplace(Upper(name), s.lines.size());  // the first of two equal labels counts
      continue;
    }
    // `whole` still holds the ';' part, but both views begin at the same character, so wordEnd
    // fits either one.
    ScriptLine l{number, Upper(word), {}, std::string(Trim(whole.substr(wordEnd)))};
    if (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
    // Arguments are split at commas; blanks between words also split them,
    // for scripts that write "MARK 3" and "POINT 10 10" alike.
    while (!rest.empty()) {
      size_t cut = rest.find(',');
      std::string_view arg = Trim(rest.substr(0, cut));
      size_t blank = arg.find_first_of(" \t");
      while (blank != std::string_view::npos) {
        l.args.emplace_back(arg.substr(0, blank));
        arg = Trim(arg.substr(blank));
        blank = arg.find_first_of(" \t");
      }
      // "1,,3" keeps its empty middle argument, while "1," gives just "1", as the loop ends once
      // nothing is left.
      l.args.emplace_back(arg);
      if (cut == std::string_view::npos) break;
      rest = rest.substr(cut + 1);
    }
    s.lines.push_back(std::move(l));
  }
  return s;
}

}  // namespace gl
