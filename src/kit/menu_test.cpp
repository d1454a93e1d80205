/*
 * Runs the menu against a scripted backend: a test queues its events, calls Run, which reads them
 * until one chooses an entry or is Esc, then checks the returned position. Frames kept by the
 * backend show what was on screen meanwhile, because Run removes its window before it returns. The
 * layout, key and click tests share one menu of eight entries, of which 1, 6 and 8 are separators.
 */
#include "kit/menu.h"

#include <gtest/gtest.h>

#include "kit/scripted_backend.h"

namespace kit {
namespace {

Menu MainMenu(int active) {
  Menu m;
  m.title = " Main Menu ";
  for (const char* item : {"", " List and View .GL with Directories ", " List, Tag and View .GL  ",
                           " DELETE one or more files ", " Configuration", "", " Quit", ""})
    m.AddItem(item);
  m.active = active;
  return m;
}

// 36 columns inside, 38 with the frame: columns 22 to 59; 8 entries: rows 8
// to 17, entry n on row 8 + n.
constexpr int kLeft = 22, kTop = 8;
// Run draws items[i] on row y1 + 1 + i, so the 1-based entry i + 1 stands on kTop + entry: entry 4
// on row 12.
int RowOf(int entry) { return kTop + entry; }
// The entry whose row is lit, 0 if none.
int Lit(const Screen& s) {
  // The bar fills the whole inside width, so the first inside column is enough to find it.
  for (int n = 1; n <= 8; ++n)
    if (s.At(kLeft + 1, RowOf(n)).attr == 0x30) return n;
  return 0;
}

TEST(MenuTest, LayoutAndFirstHighlight) {
  ScriptedKit kit;
  kit.ctx.screen.Fill(0x0F, 0xB0);
  const Screen before = kit.ctx.screen;
  kit.backend.Push(Key(key::kEsc));
  EXPECT_EQ(MainMenu(3).Run(kit.ctx), 0);
  const Screen& f = kit.backend.frames.at(0);
  EXPECT_EQ(f.At(kLeft, kTop), (Cell{0xDA, 0x1B})) << Dump(f);
  EXPECT_EQ(f.At(59, 17), (Cell{0xD9, 0x1B}));
  EXPECT_EQ(f.Text(35, kTop, 11), " Main Menu ");
  EXPECT_EQ(f.Text(23, RowOf(2), 36), " List and View .GL with Directories ");
  EXPECT_EQ(f.Text(23, RowOf(5), 36), " Configuration" + std::string(22, ' '));
  // A separator is drawn as an empty text padded with blanks to the inside width.
  EXPECT_EQ(f.Text(23, RowOf(6), 36), std::string(36, ' '));
  for (int x = 23; x <= 58; ++x) {
    EXPECT_EQ(f.At(x, RowOf(3)).attr, 0x30) << x;
    EXPECT_EQ(f.At(x, RowOf(2)).attr, 0x1F) << x;
  }
  EXPECT_EQ(Lit(f), 3);
  // Screen's comparison takes in cursor position and shape, so the shape that Run changes must
  // match again too.
  EXPECT_EQ(kit.ctx.screen, before);  // removed
}

TEST(MenuTest, HighlightSkipsSeparatorsAndWraps) {
  struct Case {
    int active;
    std::vector<int> keys;
    int result;
  };
  using namespace key;
  // Run steps through positions 0 to 4, which stand for entries 2, 3, 4, 5 and 7. Up from entry 2
  // gives (0 + 5 - 1) % 5 = 4, entry 7. A first highlight of 8 or 9 finds nothing at or below it
  // and falls back to position 0.
  const Case cases[] = {
      {2, {kEnter}, 2},
      {3, {kEnter}, 3},
      {2, {kDown, kDown, kDown, kEnter}, 5},
      {2, {kDown, kDown, kDown, kDown, kEnter}, 7},         // over 6
      {2, {kDown, kDown, kDown, kDown, kDown, kEnter}, 2},  // over 8 and 1, round to the top
      {2, {kUp, kEnter}, 7},                                // round to the bottom, over 1 and 8
      {7, {kUp, kEnter}, 5},
      {4, {kHome, kEnter}, 2},
      {4, {kEnd, kEnter}, 7},
      {1, {kEnter}, 2},  // a separator as the first highlight: the next entry
      {6, {kEnter}, 7},
      {8, {kEnter}, 2},
      {9, {kEnter}, 2},
      {3, {kEsc}, 0},
      {3, {kDown, kEsc}, 0},
  };
  for (const Case& c : cases) {
    ScriptedKit kit;
    for (int k : c.keys) kit.backend.Push(Key(k));
    EXPECT_EQ(MainMenu(c.active).Run(kit.ctx), c.result) << "active " << c.active;
    EXPECT_TRUE(kit.backend.Exhausted());
    // An exhausted script answers Esc, which also returns 0, so the result alone could not tell a
    // scripted Esc from a supplied one.
    EXPECT_EQ(kit.backend.Overruns(), 0);
    // No frame ever showed a separator lit.
    for (const Screen& f : kit.backend.frames) {
      // Lit gives 0 when no row is lit, and that fails here too.
      const int lit = Lit(f);
      EXPECT_TRUE(lit == 2 || lit == 3 || lit == 4 || lit == 5 || lit == 7) << lit << "\n"
                                                                            << Dump(f);
    }
  }
}

TEST(MenuTest, Clicks) {
  struct Case {
    std::vector<Event> events;
    int result;
  };
  // The highlight starts on entry 2, so a click that misses leaves it there for Enter. Wheel steps
  // count positions: 0 + 3 is entry 5, a second notch is held at 4, entry 7, and 4 - 3 is entry 3.
  const Case cases[] = {
      {{Click(30, RowOf(4))}, 4},
      {{DoubleClick(58, RowOf(7))}, 7},
      {{Click(23, RowOf(6)), Key(key::kEnter)}, 2},  // a separator is not chosen
      {{Click(40, RowOf(1)), Click(40, RowOf(8)), Key(key::kEnter)}, 2},
      {{Click(22, RowOf(4)), Click(59, RowOf(4)), Click(40, kTop), Key(key::kEnter)}, 2},
      {{Click(5, 5), Release(30, RowOf(4)), Key(key::kEnter)}, 2},
      // The wheel moves the highlight three entries a notch, over separators, not round.
      {{Wheel(1, 40, 12), Key(key::kEnter)}, 5},  // from 2 over 3 and 4
      {{Wheel(1, 5, 5), Key(key::kEnter)}, 5},    // wherever the mouse stands
      {{Wheel(1, 40, 12), Wheel(1, 40, 12), Key(key::kEnter)}, 7},
      {{Wheel(-1, 40, 12), Key(key::kEnter)}, 2},
      {{Key(key::kEnd), Wheel(-1, 40, 12), Key(key::kEnter)}, 3},
  };
  for (const Case& c : cases) {
    ScriptedKit kit;
    for (const Event& e : c.events) kit.backend.Push(e);
    EXPECT_EQ(MainMenu(2).Run(kit.ctx), c.result) << Describe(c.events[0]);
    EXPECT_EQ(kit.backend.Overruns(), 0);
  }
}

TEST(MenuTest, HotLettersChoose) {
  ScriptedKit kit;
  Menu m;
  m.title = " Pick ";
  m.AddItem(" ~O~ne ");
  m.AddItem("");
  m.AddItem(" ~T~wo ");
  kit.backend.Push(Key('t'));
  EXPECT_EQ(m.Run(kit.ctx), 3);
  const Screen& f = kit.backend.frames.at(0);
  const TextPos one = FindText(f, " One ");
  // Must stop the test here: a failed search gives row 0, which At does not accept.
  ASSERT_TRUE(one) << Dump(f);
  EXPECT_EQ(f.At(one.x + 1, one.y).attr, 0x34);  // the hot letter on the bar
  EXPECT_EQ(f.At(one.x + 2, one.y).attr, 0x30);
}

// With nothing selectable, Run discards each of the three events, and the backend's Esc, counted
// as one overrun, ends it.
TEST(MenuTest, OnlySeparatorsLeaveOnlyEsc) {
  ScriptedKit kit;
  Menu m;
  m.items = {"", ""};
  kit.backend.Push({Key(key::kDown), Key(key::kEnter), Click(40, 12)});
  EXPECT_EQ(m.Run(kit.ctx), 0);
  EXPECT_EQ(kit.backend.Overruns(), 1);
}

}  // namespace
}  // namespace kit
