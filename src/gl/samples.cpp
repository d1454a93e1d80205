#include "gl/samples.h"

#include <cmath>

#include "gl/archive.h"
#include "gl/font_writer.h"
#include "gl/pic_writer.h"
#include "gl/screen.h"

namespace gl {
namespace {

// Scripts are DOS text: CR LF line ends.
std::string Script(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// Pictures are drawn on a screen of their own size, then taken off it.
Image Take(const Screen& s, int bits, bool ownPalette, int x = 0, int y = 0) {
  Image img;
  img.width = s.width();
  img.height = s.height();
  img.x = x;
  img.y = y;
  img.bits = bits;
  img.ownPalette = ownPalette;
  img.palette = s.palette();
  img.pixels = s.pixels();
  return img;
}

void Fill(Screen& s, int x1, int y1, int x2, int y2, uint8_t c) {
  for (int y = y1; y <= y2; ++y) s.Line(x1, y, x2, y, c);
}

void Disc(Screen& s, int cx, int cy, int r, uint8_t c, double squash = 1.0) {
  for (int dy = -r; dy <= r; ++dy) {
    int w = static_cast<int>(std::sqrt(static_cast<double>(r * r - dy * dy)));
    int y = cy + static_cast<int>(dy * squash);
    s.Line(cx - w, y, cx + w, y, c);
  }
}

// Block letters, 5 by 5, '#' for a block.
const char* Glyph(char c) {
  switch (c) {
    case 'F':
      return "#####"
             "#    "
             "#### "
             "#    "
             "#    ";
    case 'L':
      return "#    "
             "#    "
             "#    "
             "#    "
             "#####";
    case 'I':
      return " ### "
             "  #  "
             "  #  "
             "  #  "
             " ### ";
    case 'K':
      return "#   #"
             "#  # "
             "###  "
             "#  # "
             "#   #";
    case 'D':
      return "#### "
             "#   #"
             "#   #"
             "#   #"
             "#### ";
    case 'E':
      return "#####"
             "#    "
             "#### "
             "#    "
             "#####";
    case 'C':
      return " ####"
             "#    "
             "#    "
             "#    "
             " ####";
    default:
      return "                         ";
  }
}

// A word in block letters of `size` pixels; (x, y) is its lower-left corner.
void Word(Screen& s, const std::string& word, int x, int y, int size, uint8_t c, uint8_t shadow) {
  for (size_t i = 0; i < word.size(); ++i) {
    const char* g = Glyph(word[i]);
    for (int r = 0; r < 5; ++r)
      for (int col = 0; col < 5; ++col) {
        if (g[r * 5 + col] != '#') continue;
        int px = x + (static_cast<int>(i) * 6 + col) * size, py = y + (4 - r) * size;
        Fill(s, px + size / 3, py - size / 3, px + size - 1 + size / 3, py + size - 1 - size / 3,
             shadow);
        Fill(s, px, py, px + size - 1, py + size - 1, c);
      }
  }
}

// FLIK.SET: the samples' own font, 5x7 capitals, digits and a little
// punctuation in cells of 6x7 (a clear column to the right), the space
// first, in the original GRASP layout.
std::string FlikFont() {
  static const struct {
    char c;
    const char* rows;  // 7 rows of 5, '#' set
  } kGlyphs[] = {
      {'A', ".###.#...##...#######...##...##...#"},
      {'B', "####.#...##...#####.#...##...#####."},
      {'C', ".###.#...##....#....#....#...#.###."},
      {'D', "####.#...##...##...##...##...#####."},
      {'E', "######....#....####.#....#....#####"},
      {'F', "######....#....####.#....#....#...."},
      {'G', ".###.#...##....#.####...##...#.####"},
      {'H', "#...##...##...#######...##...##...#"},
      {'I', ".###...#....#....#....#....#...###."},
      {'J', "..###...#....#....#....#.#..#..##.."},
      {'K', "#...##..#.#.#..##...#.#..#..#.#...#"},
      {'L', "#....#....#....#....#....#....#####"},
      {'M', "#...###.###.#.##.#.##...##...##...#"},
      {'N', "#...##...###..##.#.##..###...##...#"},
      {'O', ".###.#...##...##...##...##...#.###."},
      {'P', "####.#...##...#####.#....#....#...."},
      {'Q', ".###.#...##...##...##.#.##..#..##.#"},
      {'R', "####.#...##...#####.#.#..#..#.#...#"},
      {'S', ".#####....#.....###.....#....#####."},
      {'T', "#####..#....#....#....#....#....#.."},
      {'U', "#...##...##...##...##...##...#.###."},
      {'V', "#...##...##...##...##...#.#.#...#.."},
      {'W', "#...##...##...##.#.##.#.##.#.#.#.#."},
      {'X', "#...##...#.#.#...#...#.#.#...##...#"},
      {'Y', "#...##...#.#.#...#....#....#....#.."},
      {'Z', "#####....#...#...#...#...#....#####"},
      {'0', ".###.#...##..###.#.###..##...#.###."},
      {'1', "..#...##....#....#....#....#...###."},
      {'2', ".###.#...#....#...#...#...#...#####"},
      {'3', "#####...#...#.....#.....##...#.###."},
      {'4', "...#...##..#.#.#..#.#####...#....#."},
      {'5', "######....####.....#....##...#.###."},
      {'6', "..##..#...#....####.#...##...#.###."},
      {'7', "#####....#...#...#...#....#....#..."},
      {'8', ".###.#...##...#.###.#...##...#.###."},
      {'9', ".###.#...##...#.####....#...#..##.."},
      {'.', "..........................##...##.."},
      {'!', "..#....#....#....#....#.........#.."},
      {'-', "...............#####..............."},
      {':', "......##...##........##...##......."},
      {',', ".....................##....#...#..."},
  };
  Font font;
  font.height = 7;
  font.cellWidth = 6;
  for (int c = ' '; c <= 'Z'; ++c) {
    font.glyphs[c].width = 6;
    font.glyphs[c].bits.assign(6 * 7, 0);
  }
  for (const auto& g : kGlyphs)
    for (int r = 0; r < 7; ++r)
      for (int col = 0; col < 5; ++col)
        font.glyphs[static_cast<uint8_t>(g.c)].bits[r * 6 + col] = g.rows[r * 5 + col] == '#';
  return EncodeFont(font, ' ', 'Z' - ' ' + 1);
}

// INTRO: a 16-colour EGA title card in four separate planes, shown by a wipe,
// with a little fanfare.
SampleFile Intro() {
  Screen s;
  s.Reset(640, 350, 4);
  s.Clear(1);
  for (int y : {8, 318}) {  // a strip of film along the top and the bottom
    Fill(s, 0, y, 639, y + 23, 8);
    for (int x = 6; x < 640; x += 24) Fill(s, x, y + 6, x + 11, y + 17, 7);
  }
  Word(s, "FLIKDECK", 82, 175, 10, 14, 0);
  for (int i = 0; i < 4; ++i) s.Box(60 + i, 150 + i, 580 - i, 250 - i, 1, 11);
  Fill(s, 160, 110, 480, 118, 3);
  SampleFile f{"INTRO.GL", ""};
  WriteArchive(
      {{"INTRO.TXT", 0,
        Script({"; INTRO.TXT - the welcome card", "VIDEO G", "PLOAD INTRO,1", "PFADE 1,1,3",
                "FLOAD FLIK", "COLOR 15", "FGAPS 2", "TEXT 268,80,PRESS ANY KEY", "NOTE 523,3",
                "NOTE 659,3", "NOTE 784,6", "WAITKEY", "EXIT"})},
       {"INTRO.PIC", 0, EncodePic(Take(s, 4, false), 'G', 0x31)},
       {"FLIK.SET", 0, FlikFont()}},
      f.bytes);
  return f;
}

// DEMO: a 256-colour VGA landscape with its own palette, a ball clip that
// bounces across it, and a star that is a PIC file named .CLP.
SampleFile Demo() {
  Screen s;
  s.Reset(320, 200, 8);
  Palette& pal = s.palette();
  for (int i = 0; i < 64; ++i) {  // 64 blues for the sky, 64 greens for the hills
    pal[32 + i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(64 + i * 2), 252};
    pal[96 + i] = {0, static_cast<uint8_t>(80 + i * 2), static_cast<uint8_t>(i)};
  }
  pal[200] = {252, 220, 0};    // the sun
  pal[201] = {252, 252, 252};  // the ball
  pal[202] = {200, 0, 0};
  for (int y = 0; y < 200; ++y) s.Line(0, y, 319, y, static_cast<uint8_t>(32 + y * 63 / 199));
  Disc(s, 260, 160, 18, 200);
  for (int x = 0; x < 320; ++x) {
    int top = 50 + static_cast<int>(18 * std::sin(x / 40.0));
    for (int y = 0; y <= top; ++y) s.Point(x, y, static_cast<uint8_t>(96 + y * 63 / 70));
  }
  Image back = Take(s, 8, true);

  Screen ball;
  ball.Reset(24, 24, 8);
  Disc(ball, 11, 11, 11, 201);
  Disc(ball, 8, 14, 4, 202);
  Screen star;
  star.Reset(17, 17, 8);
  for (int i = 0; i < 4; ++i) star.Line(8 + (i - 2) * 4, 0, 8 - (i - 2) * 4, 16, 200);
  star.Line(0, 8, 16, 8, 200);

  std::vector<std::string> script = {"; DEMO.TXT - a ball bounces over the hills",
                                     "VIDEO L",
                                     "PLOAD HILLS,1",
                                     "CLOAD BALL,1",
                                     "CLOAD STAR,2",
                                     "PFADE 0,1"};
  for (int step = 0; step <= 24; ++step) {
    int x = 8 + step * 11, y = 60 + static_cast<int>(std::abs(std::sin(step / 3.0)) * 100);
    script.push_back("PFADE 0,1");
    script.push_back("PUTUP " + std::to_string(x) + "," + std::to_string(y) + ",1");
    script.push_back("WAIT 6");
  }
  // A star floats across the sky, then the title comes.
  script.insert(script.end(), {"FLOAT 0,110,300,110,20,4,2", "OFFSET 20,150", "PUTUP 0,0,2",
                               "PUTUP 30,10,2", "OFFSET 0,0", "FLOAD FLIK", "COLOR 201",
                               "FGAPS 1", "TEXT 118,20,FLIKDECK DEMO", "BOX 2,2,317,197,2",
                               "WAITKEY", "EXIT"});
  SampleFile f{"DEMO.GL", ""};
  WriteArchive({{"DEMO.TXT", 0, Script(script)},
                {"FLIK.SET", 0, FlikFont()},
                {"HILLS.PIC", 0, EncodePic(back, 'L', 0x08)},
                {"BALL.CLP", 0, EncodeClip(Take(ball, 8, false), 0x08, true)},
                {"STAR.CLP", 0, EncodePic(Take(star, 8, false), 'L', 0x08)}},
               f.bytes);
  return f;
}

// SPIN: a four-colour CGA wheel that turns in a counted loop; the wheel's
// frames are raw clips.
SampleFile Spin() {
  Screen back;
  back.Reset(320, 200, 2);
  Fill(back, 0, 0, 319, 30, 1);
  Word(back, "DECK", 112, 170, 4, 3, 2);
  std::vector<Member> members;
  for (int f = 0; f < 4; ++f) {
    Screen w;
    w.Reset(64, 64, 2);
    Disc(w, 31, 31, 30, 3);
    Disc(w, 31, 31, 26, 0);
    for (int k = 0; k < 4; ++k) {
      double a = (f * 22.5 + k * 45) * M_PI / 180;
      int dx = static_cast<int>(std::lround(26 * std::cos(a))),
          dy = static_cast<int>(std::lround(26 * std::sin(a)));
      w.Line(31 - dx, 31 - dy, 31 + dx, 31 + dy, 2);
    }
    Disc(w, 31, 31, 4, 3);
    members.push_back(
        {"SPIN" + std::to_string(f + 1) + ".CLP", 0, EncodeClip(Take(w, 2, false), 0x02, false)});
  }
  std::vector<std::string> script = {"; SPIN.TXT - the wheel rolls in and turns eight times",
                                     "VIDEO A", "PLOAD BACK,1", "PFADE 0,1", "FLOAD FLIK",
                                     "COLOR 3", "TEXT 100,150,ROUND AND ROUND"};
  for (int f = 1; f <= 4; ++f)
    script.push_back("CLOAD SPIN" + std::to_string(f) + "," + std::to_string(f));
  // Rolling in, the wheel's frames in turn, ending on the last before the loop's first.
  script.push_back("FLOAT 0,60,128,60,16,3,4,1,2,3");
  script.push_back("MARK 8");
  for (int f = 1; f <= 4; ++f) {
    script.push_back("PUTUP 128,60," + std::to_string(f));
    script.push_back("WAIT 5");
  }
  script.insert(script.end(), {"LOOP", "NOTE 880,2", "WAITKEY", "EXIT"});
  members.insert(members.begin(), {{"SPIN.TXT", 0, Script(script)},
                                   {"BACK.PIC", 0, EncodePic(Take(back, 2, false), 'A', 0x02)},
                                   {"FLIK.SET", 0, FlikFont()}});
  SampleFile f{"SPIN.GL", ""};
  WriteArchive(members, f.bytes);  // fixed names and small data: cannot fail
  return f;
}

}  // namespace

std::vector<SampleFile> SampleArchives() { return {Demo(), Intro(), Spin()}; }

}  // namespace gl
