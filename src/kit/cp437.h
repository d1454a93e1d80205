// Code page 437, the PC's character set, shown as Unicode: the glyphs of the
// whole table, 0x00-0x1F included (smileys, arrows, card suits), not the
// control codes a plain conversion would give.
#pragma once

#include <cstdint>
#include <string>

namespace kit {

char32_t Cp437ToUnicode(uint8_t ch);
std::string Cp437ToUtf8(uint8_t ch);
// The CP437 byte of a code point, or '?' when the table has none.
uint8_t UnicodeToCp437(char32_t cp);

// The closest ASCII character to a byte's glyph, for a terminal whose locale
// is not UTF-8: 0x20-0x7E stay as they are, letters lose their accents,
// single lines become '-' '|' '+', double lines '=' '|' '+', shades and
// blocks '#' and its kin, arrows '<' '>' '^' 'v'. Never a control code.
char Cp437ToAscii(uint8_t ch);
// A byte's glyph as the terminal is to receive it: UTF-8, or its ASCII stand-in.
std::string Cp437ToText(uint8_t ch, bool utf8);

}  // namespace kit
