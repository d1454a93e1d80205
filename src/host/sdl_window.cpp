/*
 * Shows RGB pictures in an SDL2 window and turns its key presses into DOS key codes. Open checks
 * the environment, the SDL runtime and the video driver in turn, and hands out an object only when
 * window and renderer both exist. Show stores a picture in a texture that Present draws, so Poll
 * can repaint an uncovered or resized window without the caller. Without SDL2 in the build, the
 * same methods are stubs and Open reports why there is no window.
 */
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
  // Size the texture was last requested at; Show compares against it to decide whether the texture
  // can be reused.
  int texWidth = 0, texHeight = 0;
};

SdlWindow::SdlWindow() : impl_(new Impl) {}

bool SdlWindow::BuiltIn() { return true; }

namespace {

int DosKey(const SDL_Keysym& k) {
  static const char kShifted[][2] = {{'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'}, {'5', '%'},
                                     {'6', '^'}, {'7', '&'}, {'8', '*'}, {'9', '('}, {'0', ')'},
                                     {'-', '_'}, {'=', '+'}, {'[', '{'}, {']', '}'}, {'\\', '|'},
                                     {';', ':'}, {'\'', '"'}, {'`', '~'}, {',', '<'}, {'.', '>'},
                                     {'/', '?'}};
  const bool shift = k.mod & KMOD_SHIFT, caps = k.mod & KMOD_CAPS;
  if (k.sym >= 'a' && k.sym <= 'z') {
    // Ctrl is tested before Shift and Caps Lock, so Ctrl+C gives 'c' - 'a' + 1 = 3 whatever their
    // state.
    if (k.mod & KMOD_CTRL) return static_cast<int>(k.sym - 'a' + 1);
    // Shift and Caps Lock cancel each other: either one alone gives a capital, both together a
    // small letter.
    return static_cast<int>(shift != caps ? k.sym - 'a' + 'A' : k.sym);
  }
  if (k.sym >= ' ' && k.sym <= '~') {
    if (shift)
      for (const auto& p : kShifted)
        if (p[0] == k.sym) return p[1];
    return static_cast<int>(k.sym);
  }
  // Relies on SDL numbering F1 to F10 consecutively: F1 is 256 + 59 = 315, F10 is 324.
  if (k.sym >= SDLK_F1 && k.sym <= SDLK_F10) return 256 + 59 + static_cast<int>(k.sym - SDLK_F1);
  switch (k.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return 13;
    case SDLK_BACKSPACE:
      return 8;
    case SDLK_TAB:
      return shift ? 256 + 15 : 9;
    case SDLK_HOME:
      return 256 + 71;
    case SDLK_UP:
      return 256 + 72;
    case SDLK_PAGEUP:
      return 256 + 73;
    case SDLK_LEFT:
      return 256 + 75;
    case SDLK_RIGHT:
      return 256 + 77;
    case SDLK_END:
      return 256 + 79;
    case SDLK_DOWN:
      return 256 + 80;
    case SDLK_PAGEDOWN:
      return 256 + 81;
    case SDLK_INSERT:
      return 256 + 82;
    case SDLK_DELETE:
      return 256 + 83;
    default:
      return -1;
  }
}

}  // namespace

int DosKeyOf(int sym, int mod) {
  SDL_Keysym k{};
  k.sym = sym;
  k.mod = static_cast<Uint16>(mod);
  return DosKey(k);
}

std::unique_ptr<SdlWindow> SdlWindow::Open(const std::string& title, std::string& error,
                                           bool anyDriver) {
  const char* choice = std::getenv("FLIKPLAY_GRAPHICS");
  // Any non-empty value refuses the window; the text itself is not compared.
  if (!anyDriver && choice && *choice) {
    error = "FLIKPLAY_GRAPHICS asks for the terminal";
    return nullptr;
  }
  if (!anyDriver && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    error = "no display";
    return nullptr;
  }
  // Must come before the first Sdl(), which dereferences the loaded table without a check.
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
    // No SdlWindow exists yet whose destructor would do this, so the successful init is undone by
    // hand.
    Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error = "no display";
    return nullptr;
  }
  std::unique_ptr<SdlWindow> w(new SdlWindow);
  w->impl_->window = Sdl().SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      960, 720, SDL_WINDOW_RESIZABLE);
  if (w->impl_->window) w->impl_->renderer = Sdl().SDL_CreateRenderer(w->impl_->window, -1, 0);
  // The renderer also stays null when the window could not be created, so one test covers both
  // failures.
  if (!w->impl_->renderer) {
    error = std::string("no window: ") + Sdl().SDL_GetError();
    return nullptr;  // the destructor closes what was opened
  }
  return w;
}

// Frees in reverse order of creation, since the texture belongs to the renderer and the renderer
// to the window. The last call balances the init in Open, so an SdlWindow may be constructed only
// after that init succeeded.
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
  // A 1000x600 output gives w = min(1000, 800) = 800 and h = 600, placed at x = 100; 600x800 gives
  // 600x450 at y = 175.
  SDL_Rect dst{(ww - w) / 2, (wh - h) / 2, w, h};
  Sdl().SDL_SetRenderDrawColor(impl_->renderer, 0, 0, 0, 255);
  Sdl().SDL_RenderClear(impl_->renderer);
  // Before the first Show there is no texture, and the window is just black.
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
  // The pitch of width * 3 means rows must be packed without padding. SDL copies the pixels, so
  // the caller's buffer need not outlive the call.
  if (impl_->texture) Sdl().SDL_UpdateTexture(impl_->texture, nullptr, rgb, width * 3);
  Present();
}

ViewKey SdlWindow::Poll(int ms) {
  const Uint64 start = Sdl().SDL_GetTicks64();
  for (;;) {
    int timeout = -1;
    if (ms >= 0) {
      // The time left is worked out anew on each pass, so events that are not keys do not extend
      // the wait: with ms = 100 and 30 gone, 70 remain.
      Uint64 gone = Sdl().SDL_GetTicks64() - start;
      timeout = gone >= static_cast<Uint64>(ms) ? 0 : static_cast<int>(ms - gone);
    }
    SDL_Event e;
    bool got = timeout < 0    ? Sdl().SDL_WaitEvent(&e) != 0
               : timeout == 0 ? Sdl().SDL_PollEvent(&e) != 0
                              : Sdl().SDL_WaitEventTimeout(&e, timeout) != 0;
    if (!got) {
      // None is returned only after a poll with no time left found the queue empty; a timed wait
      // that runs out loops round for that last look.
      if (ms >= 0 && timeout == 0) return ViewKey::None;
      continue;
    }
    if (e.type == SDL_QUIT) return ViewKey::Escape;
    if (e.type == SDL_KEYDOWN && !e.key.repeat) {
      // Escape leaves key_ untouched, so key() still holds the code of an earlier key.
      if (e.key.keysym.sym == SDLK_ESCAPE) return ViewKey::Escape;
      // May be -1, as for Shift pressed alone; Poll still answers Key.
      key_ = DosKeyOf(e.key.keysym.sym, e.key.keysym.mod);
      return ViewKey::Key;
    }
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
// Escape rather than None, so a loop waiting for a key would end.
ViewKey SdlWindow::Poll(int) { return ViewKey::Escape; }
int DosKeyOf(int, int) { return -1; }

#endif

}  // namespace host
