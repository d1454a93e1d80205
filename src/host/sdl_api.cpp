/*
 * Fills one static table with SDL's functions, looked up by name in the runtime library.
 */
#include "host/sdl_api.h"

#ifdef FDK_HAVE_SDL2
#include <dlfcn.h>

namespace host::sdl {

const Api* Load() {
  // The static's initializer runs once even with several threads calling, and a null result is
  // kept too: a failed load is not retried.
  static const Api* const api = []() -> const Api* {
    void* lib = ::dlopen(kRuntime, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return nullptr;
    static Api loaded;
    // Stays true only while each lookup succeeds, so a non-null table has no null pointers.
    bool all = true;
#define FDK_SDL_RESOLVE(name)                                                        \
  loaded.name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name));             \
  all = all && loaded.name != nullptr;
    FDK_SDL_FUNCTIONS(FDK_SDL_RESOLVE)
#undef FDK_SDL_RESOLVE
    return all ? &loaded : nullptr;
  }();
  return api;
}

}  // namespace host::sdl
#endif
