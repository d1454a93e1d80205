#include "host/sdl_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifdef FDK_HAVE_SDL2
#include "host/sdl_api.h"
#endif

namespace host {

#ifdef FDK_HAVE_SDL2

namespace {
// Called only once Open found the runtime (a window is open).
const sdl::Api& Sdl() { return *sdl::Load(); }
}  // namespace

struct SdlWindow::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texWidth = 0, texHeight = 0;
};

SdlWindow::SdlWindow() : impl_(new Impl) {}

bool SdlWindow::BuiltIn() { return true; }

std::unique_ptr<SdlWindow> SdlWindow::Open(const std::string& title, std::string& error,
                                           bool anyDriver) {
  const char* choice = std::getenv("FLIKPLAY_GRAPHICS");
  if (!anyDriver && choice && *choice) {
    error = "FLIKPLAY_GRAPHICS asks for the terminal";
    return nullptr;
  }
  if (!anyDriver && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    error = "no display";
    return nullptr;
  }
  if (sdl::Load() == nullptr) {
    error = std::string("no window: SDL2 (") + sdl::kRuntime + ") is not installed";
    return nullptr;
  }
  if (Sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no window: ") + Sdl().SDL_GetError();
    return nullptr;
  }
  const char* driver = Sdl().SDL_GetCurrentVideoDriver();
  if (!anyDriver && driver &&
      (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) {
    Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error = "no display";
    return nullptr;
  }
  std::unique_ptr<SdlWindow> w(new SdlWindow);
  w->impl_->window = Sdl().SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      960, 720, SDL_WINDOW_RESIZABLE);
  if (w->impl_->window) w->impl_->renderer = Sdl().SDL_CreateRenderer(w->impl_->window, -1, 0);
  if (!w->impl_->renderer) {
    error = std::string("no window: ") + Sdl().SDL_GetError();
    return nullptr;  // the destructor closes what was opened
  }
  return w;
}

SdlWindow::~SdlWindow() {
  if (impl_->texture) Sdl().SDL_DestroyTexture(impl_->texture);
  if (impl_->renderer) Sdl().SDL_DestroyRenderer(impl_->renderer);
  if (impl_->window) Sdl().SDL_DestroyWindow(impl_->window);
  Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::Present() {
  int ww = 0, wh = 0;
  Sdl().SDL_GetRendererOutputSize(impl_->renderer, &ww, &wh);
  // The largest 4:3 area the window holds, centred.
  int w = std::min(ww, wh * 4 / 3), h = std::min(wh, w * 3 / 4);
  SDL_Rect dst{(ww - w) / 2, (wh - h) / 2, w, h};
  Sdl().SDL_SetRenderDrawColor(impl_->renderer, 0, 0, 0, 255);
  Sdl().SDL_RenderClear(impl_->renderer);
  if (impl_->texture) Sdl().SDL_RenderCopy(impl_->renderer, impl_->texture, nullptr, &dst);
  Sdl().SDL_RenderPresent(impl_->renderer);
}

void SdlWindow::Show(const uint8_t* rgb, int width, int height) {
  if (!impl_->texture || width != impl_->texWidth || height != impl_->texHeight) {
    if (impl_->texture) Sdl().SDL_DestroyTexture(impl_->texture);
    impl_->texture = Sdl().SDL_CreateTexture(impl_->renderer, SDL_PIXELFORMAT_RGB24,
                                       SDL_TEXTUREACCESS_STREAMING, width, height);
    impl_->texWidth = width;
    impl_->texHeight = height;
  }
  if (impl_->texture) Sdl().SDL_UpdateTexture(impl_->texture, nullptr, rgb, width * 3);
  Present();
}

ViewKey SdlWindow::Poll(int ms) {
  const Uint64 start = Sdl().SDL_GetTicks64();
  for (;;) {
    int timeout = -1;
    if (ms >= 0) {
      Uint64 gone = Sdl().SDL_GetTicks64() - start;
      timeout = gone >= static_cast<Uint64>(ms) ? 0 : static_cast<int>(ms - gone);
    }
    SDL_Event e;
    bool got = timeout < 0    ? Sdl().SDL_WaitEvent(&e) != 0
               : timeout == 0 ? Sdl().SDL_PollEvent(&e) != 0
                              : Sdl().SDL_WaitEventTimeout(&e, timeout) != 0;
    if (!got) {
      if (ms >= 0 && timeout == 0) return ViewKey::None;
      continue;
    }
    if (e.type == SDL_QUIT) return ViewKey::Escape;
    if (e.type == SDL_KEYDOWN && !e.key.repeat)
      return e.key.keysym.sym == SDLK_ESCAPE ? ViewKey::Escape : ViewKey::Key;
    if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                      e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
      Present();
  }
}

#else  // no SDL2 in this build: never a window

struct SdlWindow::Impl {};
SdlWindow::SdlWindow() : impl_(new Impl) {}
SdlWindow::~SdlWindow() = default;
bool SdlWindow::BuiltIn() { return false; }
std::unique_ptr<SdlWindow> SdlWindow::Open(const std::string&, std::string& error, bool) {
  error = "built without SDL2";
  return nullptr;
}
void SdlWindow::Present() {}
void SdlWindow::Show(const uint8_t*, int, int) {}
ViewKey SdlWindow::Poll(int) { return ViewKey::Escape; }

#endif

}  // namespace host
