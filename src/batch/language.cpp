#include "batch/language.h"

#include <cctype>

namespace batch {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

size_t SkipDelimiters(std::string_view s, size_t i) {
  while (i < s.size() && IsDelimiter(s[i])) ++i;
  return i;
}

// The keyword `word` at `i`, in any case, ended by a delimiter (or by
// `alsoEnd`); the position behind it, or npos.
size_t Keyword(std::string_view s, size_t i, std::string_view word, char alsoEnd = 0) {
  if (s.size() - i < word.size()) return std::string_view::npos;
  for (size_t k = 0; k < word.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(s[i + k])) != word[k]) return std::string_view::npos;
  size_t end = i + word.size();
  if (end < s.size() && !IsDelimiter(s[end]) && s[end] != alsoEnd) return std::string_view::npos;
  return end;
}

}  // namespace

bool IsDelimiter(char c) { return IsBlank(c) || c == ',' || c == ';' || c == '='; }

std::string Expand(std::string_view line, const std::vector<std::string>& args,
                   const std::function<std::optional<std::string>(std::string_view)>& lookup) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 >= line.size()) break;  // a % at the end is dropped
    char n = line[i + 1];
    if (n == '%') {
      out += '%';
      ++i;
    } else if (n >= '0' && n <= '9') {
      size_t k = static_cast<size_t>(n - '0');
      if (k < args.size()) out += args[k];
      ++i;
    } else {
      size_t close = line.find('%', i + 1);
      if (close == std::string_view::npos) continue;  // dropped; the name stays as text
      if (auto value = lookup(line.substr(i + 1, close - i - 1))) out += *value;
      i = close;
    }
  }
  return out;
}

std::vector<std::string> SplitParameters(std::string_view text) {
  std::vector<std::string> words;
  size_t i = SkipDelimiters(text, 0);
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && !IsDelimiter(text[end])) ++end;
    words.emplace_back(text.substr(i, end - i));
    i = SkipDelimiters(text, end);
  }
  return words;
}

Redirections TakeRedirections(std::string_view command) {
  Redirections r;
  r.text.reserve(command.size());
  for (size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    if (c == '|') {
      r.pipe = true;
      r.text += c;
      continue;
    }
    if (c != '<' && c != '>') {
      r.text += c;
      continue;
    }
    bool append = c == '>' && i + 1 < command.size() && command[i + 1] == '>';
    if (append) ++i;
    size_t start = i + 1;
    while (start < command.size() && IsBlank(command[start])) ++start;
    size_t end = start;
    while (end < command.size() && !IsBlank(command[end]) && command[end] != '<' &&
           command[end] != '>' && command[end] != '|')
      ++end;
    std::string name(command.substr(start, end - start));
    if (name.empty()) r.missingName = true;
    if (c == '<') {
      r.in = std::move(name);
    } else {
      r.out = std::move(name);
      r.append = append;
    }
    i = end - 1;
  }
  return r;
}

bool ParseFor(std::string_view s, ForCommand& out) {
  out = ForCommand{};
  size_t i = SkipDelimiters(s, 0);
  if (i + 1 >= s.size() || s[i] != '%' || IsDelimiter(s[i + 1]) || s[i + 1] == '%') return false;
  out.var = s[i + 1];
  i += 2;
  if (i < s.size() && !IsDelimiter(s[i])) return false;
  i = SkipDelimiters(s, i);
  i = Keyword(s, i, "IN", '(');
  if (i == std::string_view::npos) return false;
  i = SkipDelimiters(s, i);
  if (i >= s.size() || s[i] != '(') return false;
  size_t close = s.find(')', i + 1);
  if (close == std::string_view::npos) return false;
  out.set = SplitParameters(s.substr(i + 1, close - i - 1));
  i = SkipDelimiters(s, close + 1);
  i = Keyword(s, i, "DO");
  if (i == std::string_view::npos) return false;
  i = SkipDelimiters(s, i);
  out.command = std::string(s.substr(i));
  return !out.command.empty();
}

std::string Substitute(std::string_view command, char var, std::string_view value) {
  std::string out;
  out.reserve(command.size() + value.size());
  for (size_t i = 0; i < command.size(); ++i) {
    if (command[i] == '%' && i + 1 < command.size() && command[i + 1] == var) {
      out += value;
      ++i;
    } else {
      out += command[i];
    }
  }
  return out;
}

bool ParseIf(std::string_view s, IfCommand& out) {
  out = IfCommand{};
  size_t i = SkipDelimiters(s, 0);
  if (size_t k = Keyword(s, i, "NOT"); k != std::string_view::npos) {
    out.negate = true;
    i = SkipDelimiters(s, k);
  }
  auto word = [&](size_t from, size_t& end) {
    end = from;
    while (end < s.size() && !IsDelimiter(s[end])) ++end;
    return std::string(s.substr(from, end - from));
  };
  size_t end = 0;
  if (size_t k = Keyword(s, i, "ERRORLEVEL"); k != std::string_view::npos) {
    out.kind = IfCommand::kErrorLevel;
    std::string n = word(SkipDelimiters(s, k), end);
    if (n.empty() || n.size() > 5) return false;
    for (char c : n)
      if (c < '0' || c > '9') return false;
    out.level = std::stoi(n);
  } else if (size_t k = Keyword(s, i, "EXIST"); k != std::string_view::npos) {
    out.kind = IfCommand::kExist;
    out.name = word(SkipDelimiters(s, k), end);
    if (out.name.empty()) return false;
  } else {
    out.kind = IfCommand::kCompare;
    size_t eq = s.find("==", i);
    if (eq == std::string_view::npos) return false;
    std::string_view left = s.substr(i, eq - i);
    while (!left.empty() && IsBlank(left.back())) left.remove_suffix(1);
    for (char c : left)
      if (IsDelimiter(c)) return false;
    if (left.empty()) return false;
    out.left = std::string(left);
    size_t r = eq + 2;
    while (r < s.size() && IsBlank(s[r])) ++r;
    out.right = word(r, end);
    if (out.right.empty()) return false;
  }
  size_t c = SkipDelimiters(s, end);
  out.command = std::string(s.substr(c));
  return !out.command.empty();
}

}  // namespace batch
