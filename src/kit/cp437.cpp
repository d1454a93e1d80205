#include "kit/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kit {
namespace {

// The glyph of every byte as a PC's video adapter draws it. 0x00 draws as a
// blank, like 0x20; 0xFF is the non-breaking space.
// clang-format off
constexpr char32_t kTable[256] = {
    // 0x00
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    // 0x10
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 0x20
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    // 0xB0
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // 0xE0
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

// The ASCII stand-in of every byte, in the same order as kTable.
// clang-format off
constexpr char kAscii[257] =
    // 0x00: blank, faces, suits, bullets, notes, sun; arrows and triangles
    " oo*****#o#mfdd*" "><|!PS-|^v><L-^v"
    // 0x20-0x7F: themselves, the house (0x7F) as '^'
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~^"
    // 0x80: accented letters, currency
    "CueaaaaceeeiiiAA" "EaAooouuyOUcLYPf"
    // 0xA0: accented letters, ordinals, ?! upside down, negations, fractions, guillemets
    "aiounNao?--//!<>"
    // 0xB0: shades, then the line drawing of 0xB3-0xDA
    ":%#|++++++|+++++" "++++-++++++++=++" "+++++++++++#_||-"
    // 0xE0: Greek and mathematics
    "aBGpSsutFOOd8fen" "=+><()/~o..vn2# ";
// clang-format on

// Code points that text from elsewhere uses for the same glyphs.
constexpr std::pair<char32_t, uint8_t> kAliases[] = {
    {U'β', 0xE1}, {U'∑', 0xE4}, {U'μ', 0xE6}, {U'ϕ', 0xED}, {U'∈', 0xEE}, {U'\u2126', 0xEA},
};

struct Entry {
  char32_t cp;
  uint8_t ch;
};

// Sorted by code point for the reverse lookup; 0x20 wins over 0x00 for the blank.
const std::array<Entry, 256 + std::size(kAliases)>& ReverseTable() {
  static const auto table = [] {
    std::array<Entry, 256 + std::size(kAliases)> t{};
    size_t n = 0;
    for (int i = 0; i < 256; ++i) t[n++] = {kTable[i], static_cast<uint8_t>(i == 0 ? 0x20 : i)};
    for (auto [cp, ch] : kAliases) t[n++] = {cp, ch};
    std::stable_sort(t.begin(), t.end(),
                     [](const Entry& a, const Entry& b) { return a.cp < b.cp; });
    return t;
  }();
  return table;
}

}  // namespace

static_assert(sizeof kAscii == 257, "one stand-in per byte");

char Cp437ToAscii(uint8_t ch) { return kAscii[ch]; }

std::string Cp437ToText(uint8_t ch, bool utf8) {
  return utf8 ? Cp437ToUtf8(ch) : std::string(1, kAscii[ch]);
}

char32_t Cp437ToUnicode(uint8_t ch) { return kTable[ch]; }

std::string Cp437ToUtf8(uint8_t ch) {
  char32_t c = kTable[ch];
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

uint8_t UnicodeToCp437(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<uint8_t>(cp);
  const auto& t = ReverseTable();
  auto it =
      std::lower_bound(t.begin(), t.end(), cp, [](const Entry& e, char32_t c) { return e.cp < c; });
  if (it != t.end() && it->cp == cp) return it->ch;
  return '?';
}

}  // namespace kit
