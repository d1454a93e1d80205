// The PC speaker on SDL2 audio: square waves on the default output device.
// When SDL2 is not built in, or no device opens (no sound card, as in CI),
// the speaker is silent but each tone still lasts its time.
#pragma once

#include <memory>

#include "kit/speaker.h"

namespace host {

class SdlSpeaker : public kit::Speaker {
 public:
  static constexpr int kSampleRate = 44100;  // S16 native-endian mono

  // The device is looked for at the first tone (SDL_AUDIODRIVER and the
  // like are read then).
  SdlSpeaker();
  ~SdlSpeaker() override;
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  // Plays `hz` for `ms` and returns once it has sounded. A frequency of 0 or
  // less, or one above what the sample rate can carry, is a pause of `ms`.
  void Tone(int hz, int ms) override;
  // Drops whatever is still queued.
  void Silence() override;

  // True when no device opened and tones are only waited out.
  bool Silent() const;
  // Whether this build has SDL2 audio at all.
  static bool SdlBuiltIn();

 private:
  void Open() const;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
