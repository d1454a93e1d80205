// Memory Economy Mode with a batch file that cannot be rewritten: the box
// says so and the list screen stays, since leaving would replay old lines.
#include <gtest/gtest.h>

#include <functional>

#include "browse/screens.h"
#include "core/shell_fixture.h"
#include "kit/event.h"

namespace browse::testing {
namespace {

using core::State;
using core::testing::DriveRootTest;
using kit::Key;
namespace key = kit::key;

const std::string kShowForm =
    "@ECHO OFF\r\n:AGAIN\r\nFLIKDECK INTER\r\nGRASPRT OLD.GL\r\nGOTO AGAIN\r\n";

class UnwritableBatchTest : public DriveRootTest {};

TEST_F(UnwritableBatchTest, TheListScreenStaysAfterTheBox) {
  struct Case {
    const char* screen;
    std::function<void()> run;
    std::vector<kit::Event> keys;  // choose a file, then (after the box) Esc
    const char* title;             // of the screen that must come back
  } cases[] = {
      {"tag list",
       RunTagList,
       {Key(key::kEnter), Key('p'), Key(key::kEsc)},
       "Tag or Choose a File"},
      {"directory browser",
       RunDirectoryBrowser,
       {Key(key::kTab), Key(key::kEnter), Key('p'), Key(key::kEsc)},
       "Choose a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    Fresh();
    MakeFile("ANIM/DEMO.GL", "GL");
    MakeFile("SHELL/GRASPRT.EXE", "GL");
    MakeFile("SHELL/FDK.BAT", kShowForm, 0444);
    Cd("SHELL");
    State.EconomyMode = true;
    State.AnimDir = "C:\\ANIM";
    State.ShellDir = "C:\\SHELL";
    Script(c.keys);

    c.run();

    EXPECT_EQ(Read("SHELL/FDK.BAT"), kShowForm);
    EXPECT_FALSE(State.LeaveForBatch);
    EXPECT_EQ(State.DialogResult, 3);
    EXPECT_TRUE(runner_.requests.empty());
    ASSERT_EQ(Dialogs(" File Error ").size(), 1u);
    int box = FirstFrameWith(" File Error ");
    EXPECT_GE(FirstFrameWith(c.title, box + 1), 0) << "the screen came back after the box";
    EXPECT_TRUE(backend_.Exhausted());
    EXPECT_EQ(backend_.Overruns(), 0);
  }
}

}  // namespace
}  // namespace browse::testing
