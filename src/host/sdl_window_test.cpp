#include "host/sdl_window.h"

#include <gtest/gtest.h>

#if __has_include(<SDL.h>)
#include <SDL.h>
#define FDK_TEST_SDL 1
#endif

namespace host {
namespace {

#ifdef FDK_TEST_SDL
// The window's keys as IFKEY compares them: ASCII on a US keyboard, 256 +
// the PC scan code for the extended keys.
TEST(SdlWindowTest, KeysComeAsDosCodes) {
  if (!SdlWindow::BuiltIn()) GTEST_SKIP() << "built without SDL2";
  struct Case {
    SDL_Keycode sym;
    int mod;
    int code;
  } cases[] = {
      {SDLK_a, KMOD_NONE, 'a'},       {SDLK_a, KMOD_LSHIFT, 'A'},   {SDLK_a, KMOD_CAPS, 'A'},
      {SDLK_a, KMOD_LSHIFT | KMOD_CAPS, 'a'},                       {SDLK_1, KMOD_RSHIFT, '!'},
      {SDLK_SPACE, KMOD_NONE, 32},    {SDLK_RETURN, KMOD_NONE, 13}, {SDLK_c, KMOD_LCTRL, 3},
      {SDLK_RIGHT, KMOD_NONE, 333},   {SDLK_F1, KMOD_NONE, 315},    {SDLK_F10, KMOD_NONE, 324},
      {SDLK_DELETE, KMOD_NONE, 339},  {SDLK_TAB, KMOD_LSHIFT, 271}, {SDLK_LSHIFT, KMOD_LSHIFT, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(DosKeyOf(c.sym, c.mod), c.code) << c.sym << " " << c.mod;
}
#endif

}  // namespace
}  // namespace host
