/*
 * Finds the film module on disk at run time and reaches it through one exported symbol. Both
 * public functions look the module up afresh through ModulePath, where an empty path means it is
 * absent. CreateVideo explains a failed lookup, load or symbol search in `why`, then hands `why`
 * on for the module to fill.
 */
#include "host/video_export.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace host {

namespace {

constexpr const char* kModule = "flikplay-video.so";

// Beside the program in a build tree; where the install puts it otherwise.
std::string ModulePath() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  fs::path dir = self.parent_path();
  for (fs::path candidate : {dir / kModule, dir / FDK_MODULE_DIR_FROM_BIN / kModule}) {
    // With `ec` passed, a missing candidate answers false instead of throwing, and the next one is
    // tried.
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  return "";
}

}  // namespace

std::vector<std::string> VideoFormats() {
  if (ModulePath().empty()) return {};
  return {"webm", "mp4"};
}

std::unique_ptr<VideoFile> CreateVideo(const std::string& path, const std::string& format,
                                       int width, int height, std::string& why) {
  std::string module = ModulePath();
  if (module.empty()) {
    why = std::string("the film module ") + kModule + " is not installed";
    return nullptr;
  }
  // Kept loaded for the rest of the process: the film's code lives there.
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror clears its message once read, so one call's result serves both the test and the
    // text.
    const char* e = ::dlerror();
    why = std::string("cannot load ") + module + ": " + (e ? e : "unknown error");
    return nullptr;
  }
  using Create = VideoFile* (*)(const char*, const char*, int, int, std::string*);
  auto create = reinterpret_cast<Create>(::dlsym(handle, "fdk_create_video"));
  if (!create) {
    why = module + " is not the player's film module";
    return nullptr;
  }
  return std::unique_ptr<VideoFile>(create(path.c_str(), format.c_str(), width, height, &why));
}

}  // namespace host
