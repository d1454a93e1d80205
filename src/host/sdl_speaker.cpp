#include "host/sdl_speaker.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#ifdef FDK_HAVE_SDL2
#include "host/sdl_api.h"
#endif

namespace host {
namespace {

void Wait(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

#ifdef FDK_HAVE_SDL2
// Called only once Open found the runtime (a device is open).
const sdl::Api& Sdl() { return *sdl::Load(); }

// Sound libraries (ALSA above all) print their complaints about a missing
// card straight to standard error, which is the full-screen terminal: keep
// them off it while the device is looked for.
class MuteStderr {
 public:
  MuteStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~MuteStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  MuteStderr(const MuteStderr&) = delete;
  MuteStderr& operator=(const MuteStderr&) = delete;

 private:
  int saved_ = -1;
};
#endif

}  // namespace

struct SdlSpeaker::Impl {
  bool tried = false;  // the device was looked for
#ifdef FDK_HAVE_SDL2
  SDL_AudioDeviceID device = 0;
  int bufferMs = 0;  // what the device holds beyond the queue
#endif
};

// The device is opened at the first tone, not at start: finding it costs
// tens of milliseconds, which every restart of the shell would pay again.
void SdlSpeaker::Open() const {
  if (impl_->tried) return;
  impl_->tried = true;
#ifdef FDK_HAVE_SDL2
  // Loading the runtime and finding a device take well under the 50 ms a
  // tone may wait before it starts.
  if (sdl::Load() == nullptr) return;
  MuteStderr mute;
  if (Sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;       // about 12 ms: the tail after the queue drains stays short
  want.callback = nullptr;  // fed with SDL_QueueAudio
  // No changes allowed: SDL converts to the device's format itself.
  impl_->device = Sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (impl_->device == 0) {
    Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  impl_->bufferMs = static_cast<int>((have.samples * 1000 + kSampleRate - 1) / kSampleRate);
  Sdl().SDL_PauseAudioDevice(impl_->device, 0);
#endif
}

SdlSpeaker::SdlSpeaker() : impl_(std::make_unique<Impl>()) {}

SdlSpeaker::~SdlSpeaker() {
#ifdef FDK_HAVE_SDL2
  if (impl_->device != 0) {
    Sdl().SDL_CloseAudioDevice(impl_->device);
    Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
#endif
}

bool SdlSpeaker::SdlBuiltIn() {
#ifdef FDK_HAVE_SDL2
  return true;
#else
  return false;
#endif
}

bool SdlSpeaker::Silent() const {
  Open();
#ifdef FDK_HAVE_SDL2
  return impl_->device == 0;
#else
  return true;
#endif
}

void SdlSpeaker::Tone(int hz, int ms) {
  if (ms <= 0) return;
  Open();
#ifdef FDK_HAVE_SDL2
  const SDL_AudioDeviceID dev = impl_->device;
  if (dev == 0 || hz <= 0 || hz > kSampleRate / 2) {
    Wait(ms);
    return;
  }
  // A square wave whose half periods are placed from the exact frequency, so
  // that rounding does not add up over the tone.
  const int64_t count = static_cast<int64_t>(kSampleRate) * ms / 1000;
  std::vector<int16_t> samples(static_cast<size_t>(count));
  constexpr int16_t kAmplitude = 6000;
  for (int64_t i = 0; i < count; ++i) {
    int64_t half = i * 2 * hz / kSampleRate;
    samples[static_cast<size_t>(i)] = (half % 2 == 0) ? kAmplitude : -kAmplitude;
  }
  const auto start = std::chrono::steady_clock::now();
  if (Sdl().SDL_QueueAudio(dev, samples.data(), static_cast<Uint32>(count * sizeof(int16_t))) != 0) {
    Wait(ms);
    return;
  }
  // Wait until the device has taken the whole tone, then for its own buffer
  // to play out. A device that stops pulling does not hold us much past the
  // tone's own time.
  Wait(ms - impl_->bufferMs);
  const auto deadline = start + std::chrono::milliseconds(ms + 500);
  while (Sdl().SDL_GetQueuedAudioSize(dev) > 0 && std::chrono::steady_clock::now() < deadline) {
    Wait(1);
  }
  if (Sdl().SDL_GetQueuedAudioSize(dev) > 0) {
    Sdl().SDL_ClearQueuedAudio(dev);  // a stalled device must not play it later
    return;
  }
  Wait(impl_->bufferMs);
#else
  (void)hz;
  Wait(ms);
#endif
}

void SdlSpeaker::Silence() {
  Open();
#ifdef FDK_HAVE_SDL2
  if (impl_->device != 0) Sdl().SDL_ClearQueuedAudio(impl_->device);
#endif
}

}  // namespace host
