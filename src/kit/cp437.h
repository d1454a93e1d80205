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

}  // namespace kit
