// The PC speaker: a tone at a frequency for some milliseconds, and silence.
// Every tone lasts its time, whether or not a sound device plays it.
#pragma once

#include <utility>
#include <vector>

namespace kit {

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Sounds `hz` for `ms` milliseconds and blocks until done.
  virtual void Tone(int hz, int ms) = 0;
  // Stops any sound.
  virtual void Silence() = 0;
};

// Keeps the tones for tests: (frequency, milliseconds); Silence() is recorded as (0, 0).
class RecordingSpeaker : public Speaker {
 public:
  void Tone(int hz, int ms) override { tones.emplace_back(hz, ms); }
  void Silence() override { tones.emplace_back(0, 0); }
  std::vector<std::pair<int, int>> tones;
};

}  // namespace kit
