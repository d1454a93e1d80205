// Runs a GRASP script on the player's screen, or, for an archive without a
// script that draws, shows its pictures one after another.
//
// The runner draws into a Screen and hands it to a Stage at each moment a
// viewer could see it: the stage is a window, a terminal, or the still
// writer of --dump. It knows nothing of where the pictures go.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gl/archive.h"
#include "gl/screen.h"

namespace gl {

// One constant per unit of time, so that a check against a real player
// changes one line: WAIT and WAITKEY count hundredths of a second, NOTE
// durations BIOS timer ticks, and each of a wipe's steps lasts the fade's
// delay in hundredths.
constexpr int kWaitUnitMs = 10;
constexpr double kNoteTicksPerSecond = 18.2;
constexpr int kFadeStepUnitMs = 10;
constexpr int kFadeSteps = 16;
constexpr int kDefaultFadeDelay = 2;  // when a PFADE or CFADE gives none
// FLY and FLOAT wait their delay in WAIT's hundredths between steps.
constexpr int kFlyStepUnitMs = kWaitUnitMs;

enum class Moment {
  Drawn,       // something was drawn; the stage may show it when it likes
  Transition,  // one step of a wipe
  WaitKey,     // the script waits for a key
  Wait,        // the script pauses
  End,         // the script has ended
};

enum class Wake { Timeout, Key, Escape };

class Stage {
 public:
  virtual ~Stage() = default;
  // The screen at a moment. `state` stands for everything the run will do
  // next (the same value means the same future), given at WaitKey, Wait
  // and End only. False stops the run.
  virtual bool Show(const Screen& screen, Moment moment, uint64_t state) = 0;
  // Waits `ms` milliseconds (less than 0: until a key); a key ends it early.
  virtual Wake Wait(int ms) = 0;
  // The key the last Wait answered Key for: its ASCII code, or 256 + the
  // PC scan code for an extended key (F1 is 315); -1 when not known.
  virtual int Key() const { return -1; }
  virtual void Tone(int hz, int ms) = 0;
};

struct RunOptions {
  // Stop when this many commands pass without a frame shown at a wait
  // (0: never). The still writer sets it; a viewer can always press Esc.
  long maxQuietCommands = 0;
  // Reads a GIF picture, for archives that hold them: "" or the reason in
  // one line. The program brings the library; without it GIFs are refused.
  std::function<std::string(std::string_view bytes, Image& out)> decodeGif = nullptr;
};

struct RunReport {
  std::vector<std::pair<std::string, int>>
      skipped;                        // command words not played, in first-seen order
  std::vector<std::string> problems;  // distinct, in first-seen order
  bool escaped = false;               // Esc ended the run
  bool stopped = false;               // the stage or a limit ended it
  bool fallback = false;              // the pictures were shown one after another
  bool shown = false;                 // something of the archive reached the screen
  bool runaway = false;               // stopped after maxQuietCommands without a frame
};

// The script member to run: the .TXT whose base name is `baseName`, else
// the first .TXT; nullptr when there is none.
const Member* ChooseScript(const Archive& archive, std::string_view baseName);

// Runs the script; a script with no command that draws, or one whose
// drawing commands all failed, is followed by ShowPictures.
RunReport RunScript(const Library& lib, std::string_view script, Stage& stage,
                    const RunOptions& options = {});
// Each picture and clip of the archive, in archive order, as if shown at a
// WAITKEY.
RunReport ShowPictures(const Library& lib, Stage& stage, const RunOptions& options = {});

// Whether the bytes are a GIF file by their content ("GIF87a", "GIF89a").
bool IsGif(std::string_view bytes);

// The report's closing lines for the user ("" when nothing was skipped), in
// printable ASCII: any other byte of a command word or name as \xNN.
std::string DescribeReport(const RunReport& report);

}  // namespace gl
