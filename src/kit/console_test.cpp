/*
 * Checks the console against the screen it writes into and the transcript it keeps beside it. The
 * same writes feed both, but scrolling moves only the screen, while ClrScr resets the two
 * together. The console holds no cursor of its own, so its position is the screen's.
 */
#include "kit/console.h"

#include <gtest/gtest.h>

#include "kit/scripted_backend.h"

namespace kit {
namespace {

TEST(ConsoleTest, ClrScrFillsInTheCurrentColoursAndForgetsTheTranscript) {
  Screen s;
  Console con(s);
  con.Write("before");
  con.SetAttr(0x1E);
  con.GotoXY(10, 10);
  con.ClrScr();
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kCols; ++x) ASSERT_EQ(s.At(x, y), (Cell{' ', 0x1E}));
  EXPECT_EQ(con.X(), 1);
  EXPECT_EQ(con.Y(), 1);
  EXPECT_TRUE(con.Transcript().empty());
}

TEST(ConsoleTest, TextColorChangesOnlyTheForeground) {
  Screen s;
  Console con(s);
  con.SetAttr(0x4F);
  con.TextColor(7);
  // (0x4F & 0x70) | 7 = 0x47; the background step below then gives (0x47 & 0x8F) | 0x10 = 0x17.
  EXPECT_EQ(con.Attr(), 0x47);
  con.TextBackground(1);
  EXPECT_EQ(con.Attr(), 0x17);
}

TEST(ConsoleTest, HaveANiceDayAfterClearing) {
  Screen s;
  Console con(s);
  con.SetAttr(0x1F);
  con.ClrScr();
  con.TextColor(7);
  con.WriteLn("Have a nice day!");
  EXPECT_EQ(s.Text(1, 1, 17), "Have a nice day! ");
  EXPECT_EQ(s.At(1, 1).attr, 0x17);
  EXPECT_EQ(s.At(17, 1).attr, 0x1F);
  EXPECT_EQ(con.Y(), 2);
  EXPECT_EQ(con.X(), 1);
  EXPECT_EQ(s.CursorY(), 2);  // one cursor for console and screen
  EXPECT_EQ(con.Transcript(), std::vector<std::string>{"Have a nice day!"});
}

TEST(ConsoleTest, TranscriptKeepsLinesAsWritten) {
  Screen s;
  Console con(s);
  con.ClrScr();
  con.Write("About to ");
  con.WriteLn("show");
  con.WriteLn();
  con.Write("a\nb");
  con.Write(std::string(85, 'w'));
  // The 'b' and 79 of the 85 'w's fill row 4 to column 80, which wraps; the other 6 open a new
  // entry and leave the cursor at column 7 of row 5.
  EXPECT_EQ(con.Transcript(),
            (std::vector<std::string>{"About to show", "", "a", "b" + std::string(79, 'w'),
                                      std::string(6, 'w')}));
  EXPECT_EQ(con.X(), 7);
  EXPECT_EQ(con.Y(), 5);
}

TEST(ConsoleTest, WritingPastTheLastRowScrolls) {
  Screen s;
  Console con(s);
  con.ClrScr();
  // Only the last WriteLn scrolls: the first 24 just bring the cursor down to row 25.
  for (int i = 1; i <= kRows; ++i) con.WriteLn("line " + std::to_string(i));
  // 25 lines and the cursor on a fresh last row: everything moved up by one.
  EXPECT_EQ(s.Text(1, 1, 6), "line 2");
  EXPECT_EQ(s.Text(1, 24, 7), "line 25");
  EXPECT_EQ(s.RowText(25), std::string(80, ' '));
  EXPECT_EQ(con.Y(), kRows);
  con.SetAttr(0x4F);
  con.GotoXY(80, 25);
  con.Write("!");  // the last cell: wrap and scroll again, the new row in the current colours
  EXPECT_EQ(s.At(80, 24).ch, '!');
  EXPECT_EQ(s.At(1, 25).attr, 0x4F);
  EXPECT_EQ(con.X(), 1);
  EXPECT_EQ(con.Y(), 25);
}

TEST(ConsoleTest, GotoXYOffTheScreenIsIgnored) {
  Screen s;
  Console con(s);
  con.GotoXY(5, 6);
  // One step past the left, right and bottom edges in turn; each must leave the cursor at 5, 6.
  con.GotoXY(0, 3);
  con.GotoXY(81, 3);
  con.GotoXY(3, 26);
  EXPECT_EQ(con.X(), 5);
  EXPECT_EQ(con.Y(), 6);
}

}  // namespace
}  // namespace kit
