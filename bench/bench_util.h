// What the benchmarks share: large folders of empty files, made once and
// kept in /tmp so that later runs start at once.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace bench {

// Folder `dir` holding `n` empty files named NameOf(0) .. NameOf(n - 1).
// A marker written last tells a complete folder from one a run left half made.
inline std::string KeptFolder(const std::string& dir, int n,
                              const std::function<std::string(int)>& NameOf) {
  std::string marker = dir + "/.complete";
  if (::access(marker.c_str(), F_OK) == 0) return dir;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (int i = 0; i < n; ++i) {
    int fd = ::open((dir + "/" + NameOf(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  int fd = ::open(marker.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
  // A folder on a file system of whole-second stamps is read afresh at every
  // use until its stamp has aged; let it age so every run sees the steady state.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  return dir;
}

}  // namespace bench
