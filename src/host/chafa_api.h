// libchafa, loaded at its first use rather than linked: the player draws
// its symbols itself and needs chafa only for sixels, kitty graphics and
// ASCII, so a player that draws symbols never maps chafa, GLib and PCRE2,
// which would cost its every start a fifth of a millisecond. chafa's own
// header gives the functions' types; the runtime comes from its soname, so
// the package depends on it by name.
#pragma once

#include <chafa.h>

namespace host::chafa {

#define FDK_CHAFA_FUNCTIONS(X)                                                                     \
  X(chafa_canvas_config_new)                                                                       \
  X(chafa_canvas_config_set_geometry) X(chafa_canvas_config_set_cell_geometry)                     \
      X(chafa_canvas_config_set_canvas_mode) X(chafa_canvas_config_set_pixel_mode)                 \
          X(chafa_canvas_config_set_symbol_map) X(chafa_canvas_config_set_work_factor)             \
              X(chafa_canvas_config_unref) X(chafa_symbol_map_new) X(chafa_symbol_map_add_by_tags) \
                  X(chafa_symbol_map_unref) X(chafa_set_n_threads) X(chafa_canvas_new)             \
                      X(chafa_canvas_unref) X(chafa_canvas_draw_all_pixels) X(chafa_canvas_print)  \
                          X(chafa_canvas_get_char_at) X(chafa_canvas_get_raw_colors_at)            \
                              X(chafa_term_db_get_default) X(chafa_term_db_get_fallback_info)      \
                                  X(chafa_term_info_unref) X(g_string_free)

struct Api {
#define FDK_CHAFA_POINTER(name) decltype(&::name) name = nullptr;
  FDK_CHAFA_FUNCTIONS(FDK_CHAFA_POINTER)
#undef FDK_CHAFA_POINTER
};

// The runtime's soname, as the package names it.
inline constexpr const char* kRuntime = "libchafa.so.0";

// chafa's functions (GLib's g_string_free among them, from the library chafa
// brings), the runtime loaded at the first call; null when it is not
// installed or lacks one of them. Loaded once per process, never unloaded.
const Api* Load();

}  // namespace host::chafa
