#include "gl/samples.h"

#include "gl/archive.h"
#include "gl/picture.h"

namespace gl {
namespace {

// Scripts are DOS text: CR LF line ends.
std::string Script(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

void Frame(Picture& p, uint8_t attr) {
  for (int x = 1; x < p.width - 1; ++x) {
    p.At(x, 0) = {0xCD, attr};
    p.At(x, p.height - 1) = {0xCD, attr};
  }
  for (int y = 1; y < p.height - 1; ++y) {
    p.At(0, y) = {0xBA, attr};
    p.At(p.width - 1, y) = {0xBA, attr};
  }
  p.At(0, 0) = {0xC9, attr};
  p.At(p.width - 1, 0) = {0xBB, attr};
  p.At(0, p.height - 1) = {0xC8, attr};
  p.At(p.width - 1, p.height - 1) = {0xBC, attr};
}

Picture WelcomeCard() {
  Picture p = BlankPicture(34, 5, 0x1F);
  Frame(p, 0x1E);
  PutText(p, 6, 2, "Welcome to FlikDeck!", 0x1F);
  return p;
}

// One frame of a turning wheel: spokes drawn for the angle step 0..3.
Picture Wheel(int step) {
  Picture p = BlankPicture(11, 5, 0x03);
  static const char spokes[4] = {'|', '/', '-', '\\'};
  const char s = spokes[step % 4];
  for (int i = -2; i <= 2; ++i) {
    int x = 5, y = 2;
    if (s == '|') y += i;
    if (s == '-') x += 2 * i;
    if (s == '/') x -= 2 * i, y += i;
    if (s == '\\') x += 2 * i, y += i;
    p.At(x, y) = {static_cast<uint8_t>(s), 0x0B};
  }
  p.At(5, 2) = {0x0F, 0x0E};  // the hub
  return p;
}

Picture ColourBars() {
  Picture p = BlankPicture(32, 3, 0x07);
  for (int c = 0; c < 16; ++c) {
    for (int x = 0; x < 2; ++x) {
      p.At(c * 2 + x, 0) = {0xDB, static_cast<uint8_t>(c)};
      p.At(c * 2 + x, 1) = {0xB1, static_cast<uint8_t>(c)};
    }
  }
  PutText(p, 6, 2, "the sixteen PC colours", 0x0F);
  return p;
}

SampleFile Make(const std::string& name, std::vector<Member> members) {
  SampleFile f{name, ""};
  WriteArchive(members, f.bytes);  // fixed names and small data: cannot fail
  return f;
}

}  // namespace

std::vector<SampleFile> SampleArchives() {
  std::vector<SampleFile> out;
  out.push_back(Make("DEMO.GL", {{"DEMO.TXT", 0,
                                  Script({"; DEMO.TXT - the colours of the text screen", "VIDEO A",
                                          "PLOAD DEMO.CLP,1", "PUTUP 24,10,1", "WAITKEY", "EXIT"})},
                                 {"DEMO.CLP", 0, WritePicture(ColourBars())}}));
  out.push_back(
      Make("INTRO.GL", {{"INTRO.TXT", 0,
                         Script({"; INTRO.TXT - the welcome card", "VIDEO A", "CLEARSCR",
                                 "PLOAD INTRO.CLP,1", "PFADE 1,1,10", "WAITKEY", "EXIT"})},
                        {"INTRO.CLP", 0, WritePicture(WelcomeCard())}}));
  out.push_back(Make("SPIN.GL", {{"SPIN.TXT", 0,
                                  Script({"; SPIN.TXT - turns the wheel until a key", "VIDEO A",
                                          "PLOAD SPIN1.CLP,1", "PLOAD SPIN2.CLP,2", ":TURN",
                                          "PUTUP 34,10,1", "PUTUP 34,10,2", "WAITKEY 10,TURN"})},
                                 {"SPIN1.CLP", 0, WritePicture(Wheel(0))},
                                 {"SPIN2.CLP", 0, WritePicture(Wheel(1))}}));
  return out;
}

}  // namespace gl
