// SDL2, loaded at its first use rather than linked: a shell that never
// sounds and a player without a window never map SDL and the dozens of
// libraries it brings (X11, Wayland, PulseAudio, ...), which would cost
// every start several milliseconds. SDL's own header gives the functions'
// types; the runtime comes from its soname, so the package depends on it
// by name.
#pragma once

#ifdef FDK_HAVE_SDL2
#include <SDL.h>

namespace host::sdl {

#define FDK_SDL_FUNCTIONS(X)                                                                    \
  X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_GetError) X(SDL_OpenAudioDevice)              \
  X(SDL_PauseAudioDevice) X(SDL_CloseAudioDevice) X(SDL_QueueAudio) X(SDL_GetQueuedAudioSize)   \
  X(SDL_ClearQueuedAudio) X(SDL_GetCurrentVideoDriver) X(SDL_CreateWindow) X(SDL_CreateRenderer) \
  X(SDL_DestroyTexture) X(SDL_DestroyRenderer) X(SDL_DestroyWindow)                             \
  X(SDL_GetRendererOutputSize) X(SDL_SetRenderDrawColor) X(SDL_RenderClear) X(SDL_RenderCopy)   \
  X(SDL_RenderPresent) X(SDL_CreateTexture) X(SDL_UpdateTexture) X(SDL_GetTicks64)              \
  X(SDL_WaitEvent) X(SDL_PollEvent) X(SDL_WaitEventTimeout)

struct Api {
#define FDK_SDL_POINTER(name) decltype(&::name) name = nullptr;
  FDK_SDL_FUNCTIONS(FDK_SDL_POINTER)
#undef FDK_SDL_POINTER
};

// The runtime's soname, as the package names it.
inline constexpr const char* kRuntime = "libSDL2-2.0.so.0";

// SDL's functions, the runtime loaded at the first call; null when it is not
// installed or lacks one of them (the speaker is then silent, and the
// player draws in the terminal). Loaded once per process, never unloaded.
const Api* Load();

}  // namespace host::sdl
#endif
