/*
 * Checks the screen's drawing calls, label helpers and cursor on a Screen of each test's own, with
 * no menu or events involved. Most drawing tests first fill the screen with a known character and
 * attribute, draw, and then look both at the cells that should have changed and at neighbours that
 * should not. The scripted backend's header is needed here only for Dump, which prints the screen
 * when a check fails.
 */
#include "kit/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/scripted_backend.h"

namespace kit {
namespace {

// The configuration form's box over the background: frame and inside 0x4F,
// shadow right of it (columns 74-75, rows 9-17) and below it (row 18,
// columns 10-75) recoloured 0x07 with the background's characters kept.
TEST(ScreenTest, BoxAndShadowCoverExactlyTheirCells) {
  Screen s;
  s.Fill(0x0F, 0xB0);
  s.Box(8, 8, 73, 17, 0x4F, 0x4F, 1);
  s.Shadow(8, 8, 73, 17);
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kCols; ++x) {
      const bool inBox = x >= 8 && x <= 73 && y >= 8 && y <= 17;
      // The shadow starts one row down and two columns in: the right strip from row 8 + 1, the
      // lower one from column 8 + 2.
      const bool shadow =
          (x >= 74 && x <= 75 && y >= 9 && y <= 17) || (y == 18 && x >= 10 && x <= 75);
      // Starts from the background, so shadow cells below change only the attribute and still
      // expect 0xB0.
      uint8_t ch = 0xB0, attr = 0x0F;
      if (inBox) {
        attr = 0x4F;
        ch = ' ';
        const bool top = y == 8, bottom = y == 17, left = x == 8, right = x == 73;
        if (top && left)
          ch = 0xDA;
        else if (top && right)
          ch = 0xBF;
        else if (bottom && left)
          ch = 0xC0;
        else if (bottom && right)
          ch = 0xD9;
        else if (top || bottom)
          ch = 0xC4;
        else if (left || right)
          ch = 0xB3;
      } else if (shadow) {
        attr = 0x07;
      }
      // ASSERT ends the test at the first wrong cell; otherwise one shifted edge could print a
      // full dump for many cells.
      ASSERT_EQ(s.At(x, y), (Cell{ch, attr})) << "cell " << x << "," << y << "\n" << Dump(s);
    }
  }
}

TEST(ScreenTest, DoubleFrame) {
  Screen s;
  // Four columns by three rows leave an inside of two cells, (2, 2) and (3, 2), and different
  // attributes show which call painted which cell.
  s.Box(1, 1, 4, 3, 0x1E, 0x1F, 2);
  EXPECT_EQ(s.Text(1, 1, 4), "\xC9\xCD\xCD\xBB");
  EXPECT_EQ(s.Text(1, 2, 4), "\xBA  \xBA");
  EXPECT_EQ(s.Text(1, 3, 4), "\xC8\xCD\xCD\xBC");
  EXPECT_EQ(s.At(1, 1).attr, 0x1E);
  EXPECT_EQ(s.At(2, 2).attr, 0x1F);
}

TEST(ScreenTest, ShadowAtTheScreenEdgeIsClipped) {
  Screen s;
  // The right strip would be columns 81 to 82 and the lower one row 26, so both clamp to empty
  // ranges.
  s.Shadow(70, 20, 80, 25);  // nothing right of or below it: must not touch other cells
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kCols; ++x) ASSERT_EQ(s.At(x, y), Cell{}) << x << "," << y;
}

TEST(ScreenTest, WriteCentredStartsAtEightyMinusLengthDivTwo) {
  struct Case {
    std::string text;
    int column;
  };
  // The 19 characters of the first text give (80 - 19) / 2 = 30, the half dropped. At 79 the
  // division gives 0 and at 90 it gives -5, and both are raised to column 1.
  const Case cases[] = {
      {"Memory Economy Mode", 30},
      {"Speed Mode - Use only when free memory is not important", 12},
      {"Keys: Enter, Esc or 'p'= Return", 24},
      {"Keys: Esc or 'y' = Quit   'n' = Return to Main", 17},
      {" Press Tab to change fields. F10 to finish. ", 18},
      {std::string(79, 'x'), 1},
      {std::string(80, 'y'), 1},
      {std::string(90, 'z'), 1},  // cut at column 80
  };
  for (const Case& c : cases) {
    Screen s;
    s.Fill(0x1E, ' ');
    s.WriteCentred(25, 0x1F, c.text);
    // The number of characters that fit from the start column to column 80: all 19 of the first
    // text, 80 of the 90.
    const int len = std::min<int>(static_cast<int>(c.text.size()), kCols - c.column + 1);
    EXPECT_EQ(s.Text(c.column, 25, len), c.text.substr(0, len)) << c.text;
    // Goes over the whole row, so a text that starts early or runs on is caught by its attribute.
    for (int x = 1; x <= kCols; ++x) {
      const bool inText = x >= c.column && x < c.column + len;
      EXPECT_EQ(s.At(x, 25).attr, inText ? 0x1F : 0x1E) << c.text << " column " << x;
    }
  }
}

TEST(ScreenTest, WriteCentredOfNothingLeavesTheRow) {
  Screen s;
  s.Fill(0x1E, ' ');
  const Screen before = s;
  // The start column would be 40, but there is no character to write.
  s.WriteCentred(25, 0x1F, "");
  EXPECT_EQ(s, before);
}

TEST(ScreenTest, HighlightWriterSwitchesOnEachTilde) {
  struct Case {
    std::string text;
    std::string shown;
    std::string attrs;  // 'n' normal, 'h' highlight, per shown character
  };
  const Case cases[] = {
      {"~FlikDeck 2.1 ~", "FlikDeck 2.1 ", "hhhhhhhhhhhhh"},
      {" ~P~roceed ", " Proceed ", "nhnnnnnnn"},
      {"a~b~c~d", "abcd", "nhnh"},  // an unclosed mark highlights to the end
      {"~~x", "x", "n"},            // two marks switch back at once
  };
  for (const Case& c : cases) {
    Screen s;
    s.Fill(0x07, '.');
    s.WriteHighlighted(1, 1, 0x1F, 0x1E, c.text);
    // Reads one cell more than the shown text: the '.' there proves that the marks took up no
    // columns.
    EXPECT_EQ(s.Text(1, 1, static_cast<int>(c.shown.size()) + 1), c.shown + ".") << c.text;
    for (size_t i = 0; i < c.attrs.size(); ++i)
      EXPECT_EQ(s.At(static_cast<int>(i) + 1, 1).attr, c.attrs[i] == 'h' ? 0x1E : 0x1F)
          << c.text << " column " << i + 1;
    EXPECT_EQ(s.At(static_cast<int>(c.shown.size()) + 1, 1).attr, 0x07) << c.text;
  }
}

TEST(ScreenTest, WritesAreClippedToTheScreen) {
  Screen s;
  s.Fill(0x07, '.');
  // A, B and C fill columns 78 to 80; D and E are dropped and must not wrap to row 2.
  s.Write(78, 1, 0x70, "ABCDE");
  // A and B fall on columns -1 and 0, which leaves C in column 1.
  s.Write(-1, 2, 0x70, "ABC");
  s.Write(1, 0, 0x70, "row zero");
  s.Write(1, 26, 0x70, "row 26");
  // The marks take no column, so A and B stand in 79 and 80 and C is clipped.
  s.WriteHighlighted(79, 3, 0x70, 0x71, "~AB~C");
  s.FillRect(-5, 24, 3, 40, 0x70, '#');
  // Has to follow the first Write: it recolours B and C in columns 79 and 80, while A in 78 keeps
  // 0x70.
  s.Recolor(79, -3, 200, 1, 0x12);
  EXPECT_EQ(s.RowText(1).substr(75), "..ABC");
  EXPECT_EQ(s.RowText(2).substr(0, 2), "C.");
  EXPECT_EQ(s.RowText(3).substr(77), ".AB");
  EXPECT_EQ(s.Text(1, 24, 4), "###.");
  EXPECT_EQ(s.Text(1, 25, 4), "###.");
  EXPECT_EQ(s.At(78, 1).attr, 0x70);
  EXPECT_EQ(s.At(79, 1).attr, 0x12);
  EXPECT_EQ(s.At(80, 1).attr, 0x12);
  EXPECT_EQ(s.At(80, 2).attr, 0x07);
  int changed = 0;
  // Rows 4 to 23 lie between the writes above, so a cell changed here means a clipped write landed
  // in the wrong place.
  for (int y = 4; y <= 23; ++y)
    for (int x = 1; x <= kCols; ++x) changed += !(s.At(x, y) == Cell{'.', 0x07});
  EXPECT_EQ(changed, 0) << Dump(s);
}

TEST(ScreenTest, HotLetters) {
  struct Case {
    const char* label;
    std::string stripped;
    char hot;
  };
  // Stripping removes every mark, while a hot letter needs a character other than '~' straight
  // after the first one. Lower case comes back as upper.
  const Case cases[] = {
      {" ~P~roceed ", " Proceed ", 'P'},
      {" ~y~es ", " yes ", 'Y'},
      {"   ~O~K   ", "   OK   ", 'O'},
      {"plain", "plain", 0},
      {"end~", "end", 0},
      {"~~", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StripTildes(c.label), c.stripped) << c.label;
    EXPECT_EQ(HotLetter(c.label), c.hot) << c.label;
  }
}

TEST(ScreenTest, CursorIsKeptOnTheScreen) {
  Screen s;
  // The cursor is moved to the nearest cell on the screen, not ignored as clipped text is.
  s.SetCursor(81, 0);
  EXPECT_EQ(s.CursorX(), 80);
  EXPECT_EQ(s.CursorY(), 1);
  s.SetCursorShape(CursorShape::kHidden);
  EXPECT_EQ(s.Shape(), CursorShape::kHidden);
}

}  // namespace
}  // namespace kit
