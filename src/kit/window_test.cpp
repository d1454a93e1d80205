/*
 * Checks what an open window draws and that removing it brings back the cells beneath. Each test
 * starts from a patterned screen, copies it before opening anything, and later compares single
 * cells or the whole screen with that copy.
 */
#include "kit/window.h"

#include <gtest/gtest.h>

#include "kit/scripted_backend.h"

namespace kit {
namespace {

class WindowTest : public ::testing::Test {
 protected:
  // Character and attribute both come from x + y, so a shift by one row or column changes a cell:
  // (5,5) holds 'K' with attribute 10.
  void SetUp() override {
    // A screen in which every cell differs, so a misplaced restore shows.
    for (int y = 1; y <= kRows; ++y)
      for (int x = 1; x <= kCols; ++x)
        s().At(x, y) = Cell{static_cast<uint8_t>('A' + (x + y) % 26), static_cast<uint8_t>(x + y)};
    s().SetCursor(5, 5);
  }
  Screen& s() { return kit_.ctx.screen; }
  ScriptedKit kit_;
};

TEST_F(WindowTest, OpenDrawsFrameTitleBodyAndShadow) {
  const Screen before = s();
  Window w(kit_.ctx, 22, 8, 59, 17, 1, " Main Menu ", DialogColours(false));
  w.Open();
  EXPECT_EQ(s().At(22, 8), (Cell{0xDA, 0x4C}));
  EXPECT_EQ(s().At(59, 17), (Cell{0xD9, 0x4C}));
  // 38 columns, an 11-column title: 13 frame cells to its left.
  EXPECT_EQ(s().Text(35, 8, 11), " Main Menu ") << Dump(s());
  EXPECT_EQ(s().At(34, 8), (Cell{0xC4, 0x4C}));
  EXPECT_EQ(s().At(35, 8).attr, 0x4E);
  EXPECT_EQ(s().At(46, 8), (Cell{0xC4, 0x4C}));
  EXPECT_EQ(s().At(40, 12), (Cell{' ', 0x4F}));
  // The shadow keeps the character and sets the attribute to 0x07. It covers columns 60 and 61
  // from row 9 down, and row 18 from column 24 on.
  EXPECT_EQ(s().At(60, 9), (Cell{before.At(60, 9).ch, 0x07}));
  EXPECT_EQ(s().At(61, 17), (Cell{before.At(61, 17).ch, 0x07}));
  EXPECT_EQ(s().At(24, 18), (Cell{before.At(24, 18).ch, 0x07}));
  // These three cells lie just outside the shadow and must stay as they were.
  EXPECT_EQ(s().At(23, 18), before.At(23, 18));
  EXPECT_EQ(s().At(60, 8), before.At(60, 8));
  EXPECT_EQ(s().At(62, 9), before.At(62, 9));
}

TEST_F(WindowTest, RemoveRestoresTheCellsBeneathOnly) {
  const Screen before = s();
  {
    Window w(kit_.ctx, 10, 5, 30, 12, 2, " T ", MenuColours(false));
    w.Open();
    EXPECT_TRUE(w.IsOpen());
    s().SetCursor(12, 6);
    s().SetCursorShape(CursorShape::kHidden);
    s().Write(1, 25, 0x1E, "status");  // drawn outside the window while it is open
    w.Remove();
    EXPECT_FALSE(w.IsOpen());
    // Putting back the entire saved screen would lose "status", so the expected screen is the old
    // one plus that text.
    Screen expected = before;
    expected.Write(1, 25, 0x1E, "status");
    EXPECT_EQ(s(), expected) << Dump(s());
    w.Remove();  // a second Remove changes nothing
    EXPECT_EQ(s(), expected);
    w.Open();  // and the window can open again
  }
  // The destructor removed the window opened last.
  Screen expected = before;
  expected.Write(1, 25, 0x1E, "status");
  EXPECT_EQ(s(), expected) << Dump(s());
}

TEST_F(WindowTest, NestedWindowsRestoreInTurn) {
  const Screen before = s();
  Window outer(kit_.ctx, 5, 5, 40, 15, 1, "", DialogColours(false));
  outer.Open();
  // The windows overlap, so removing the inner one must bring back the outer's cells, not the
  // pattern under both.
  const Screen withOuter = s();
  Window inner(kit_.ctx, 20, 10, 60, 20, 1, " Inner ", ListColours(false));
  inner.Open();
  inner.Remove();
  EXPECT_EQ(s(), withOuter);
  outer.Remove();
  EXPECT_EQ(s(), before);
}

TEST_F(WindowTest, WindowAtTheScreenEdgeClipsItsShadow) {
  const Screen before = s();
  Window w(kit_.ctx, 60, 20, 80, 25, 1, " Edge ", DialogColours(true), /*shadow=*/true);
  w.Open();
  // The corner sits in the last column and row, leaving the shadow no room on the right or below.
  EXPECT_EQ(s().At(80, 25), (Cell{0xD9, 0x07}));
  w.Remove();
  EXPECT_EQ(s(), before);
}

}  // namespace
}  // namespace kit
