// The text of a GRASP script (.TXT): one command a line, a command word and
// arguments split by commas, labels on lines of their own.
//
//   ; a comment; text after a ';' is one too
//   PLOAD LOGO,1       command words and names in any case, blanks optional
//   START:             a label, the target of GOTO (":START" is read the same)
//
// Lines end with CR LF or LF; Ctrl-Z ends the text, as in DOS text files.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gl {

struct ScriptLine {
  int number = 0;                 // in the text, from 1
  std::string command;            // upper case
  std::vector<std::string> args;  // trimmed, in their own case
  // Everything after the command word as written, a ';' and what follows it
  // included, blanks at both ends trimmed: TEXT takes its words from here.
  std::string text;
};

struct Script {
  std::vector<ScriptLine> lines;         // commands only
  std::map<std::string, size_t> labels;  // upper-case label -> index of the next command
};

Script ParseScript(std::string_view text);

// A decimal argument, optionally signed; false when the text is not one.
bool ParseNumber(std::string_view text, int& out);

}  // namespace gl
