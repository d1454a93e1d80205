#include "host/chafa_api.h"

#include <dlfcn.h>

namespace host::chafa {

const Api* Load() {
  static const Api* const api = []() -> const Api* {
    void* lib = ::dlopen(kRuntime, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return nullptr;
    static Api loaded;
    bool all = true;
    // A handle's lookup takes in the libraries it brought: g_string_free is GLib's.
#define FDK_CHAFA_RESOLVE(name)                                           \
  loaded.name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name)); \
  all = all && loaded.name != nullptr;
    FDK_CHAFA_FUNCTIONS(FDK_CHAFA_RESOLVE)
#undef FDK_CHAFA_RESOLVE
    return all ? &loaded : nullptr;
  }();
  return api;
}

}  // namespace host::chafa
