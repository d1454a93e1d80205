// What the benchmarks share: large folders of empty files, made once and
// kept in /tmp so that later runs start at once; the memory of a process.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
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

// What a process holds, in kB, from its smaps_rollup: RSS alone hides what
// it shares, so PSS and private memory are the figures to compare.
struct Memory {
  long rss = -1, pss = -1, priv = -1;
};

inline Memory MemoryOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  Memory m;
  long clean = 0, dirty = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string key;
    long kb = 0;
    s >> key >> kb;
    if (key == "Rss:") m.rss = kb;
    if (key == "Pss:") m.pss = kb;
    if (key == "Private_Clean:") clean = kb;
    if (key == "Private_Dirty:") dirty = kb;
  }
  if (m.rss >= 0) m.priv = clean + dirty;
  return m;
}

}  // namespace bench
