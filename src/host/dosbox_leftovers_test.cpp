// A DOSBox run removes the private folders that runs killed before their end
// left in the temporary folder, and leaves none of its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "dos/leftovers.h"
#include "host/process_runner.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The two folders differ only in their names, above all in the pid: one is of a process that has
// ended, the other of our parent, which still runs.
TEST(DosBoxLeftovers, ADeadRunsFolderGoesAndALiveOnesStays) {
  std::string templ = (fs::temp_directory_path() / "fdk-tmp-XXXXXX").string();
  const fs::path tmp = fs::canonical(mkdtemp(templ.data()));
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  // Reaped, so that the pid no longer names a process; a child not waited for would still count as
  // existing.
  waitpid(dead, nullptr, 0);
  std::string own = dos::OwnedTempPrefix("fdk-dosbox-");
  // 11 is the length of fdk-dosbox-, so this takes what stands between it and the first '~'.
  std::string host = own.substr(11, own.find('~') - 11);
  const fs::path gone = tmp / ("fdk-dosbox-" + host + "~" + std::to_string(dead) + "~AAAAAA");
  const fs::path kept = tmp / ("fdk-dosbox-" + host + "~" + std::to_string(getppid()) + "~BBBBBB");
  for (const fs::path& f : {gone, kept}) {
    fs::create_directories(f / "drive");
    std::ofstream(f / "flikdeck.conf") << "[sdl]\n";
    // Set once the folder is filled, since creating the drive folder and the file in it would
    // bring its time back to now.
    fs::last_write_time(f, fs::file_time_type::clock::now() - std::chrono::minutes(5));
  }
  // DOSBox stands in: any program that ends at once.
  setenv("TMPDIR", tmp.c_str(), 1);
  setenv("FDK_DOSBOX", "true", 1);
  dos::ExecRequest r;
  r.kind = dos::ProgramKind::kDos;
  r.hostProgram = (tmp / "RUN.COM").string();
  r.dosProgram = "C:\\RUN.COM";
  r.drive = 'C';
  r.dosCurrentDir = "C:\\";
  r.hostCurrentDir = tmp.string();
  r.mounts = {{'C', tmp.string()}};
  ProcessRunner runner([](const std::string&) {});
  EXPECT_EQ(runner.Run(r), dos::kOk);
  unsetenv("FDK_DOSBOX");
  unsetenv("TMPDIR");

  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp)) left.push_back(e.path().filename());
  // Comparing the whole list also covers the run's own folder: left in tmp, it would be a second
  // entry.
  EXPECT_EQ(left, std::vector<std::string>{kept.filename().string()});
  EXPECT_TRUE(fs::exists(kept / "flikdeck.conf"));
  fs::remove_all(tmp);
}

}  // namespace
}  // namespace host
