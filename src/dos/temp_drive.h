// Test fixture: a temporary host folder mounted as drive C:, with helpers to
// lay out files in it. The process's working directory is put back after
// each test, since the machine moves it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace dos::testing {

class TempDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    savedCwd_ = cwd;
    root_ = MakeTempFolder();
    ASSERT_EQ(machine_.Mount('C', root_), kOk);
  }

  void TearDown() override {
    ASSERT_EQ(::chdir(savedCwd_.c_str()), 0);
    for (const std::string& f : folders_) {
      // A test may have taken the owner's rights to a folder away.
      std::error_code ec;
      std::filesystem::permissions(f, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
      std::filesystem::remove_all(f);
    }
  }

  // Another temporary folder, removed with C:'s after the test.
  std::string MakeTempFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "fdk-dos-XXXXXX").string();
    char* made = ::mkdtemp(templ.data());
    EXPECT_NE(made, nullptr);
    char real[PATH_MAX];
    EXPECT_NE(::realpath(templ.c_str(), real), nullptr);
    folders_.push_back(real);
    return real;
  }

  // Mounts another temporary folder as `letter`.
  std::string MountExtra(char letter) {
    std::string folder = MakeTempFolder();
    EXPECT_EQ(machine_.Mount(letter, folder), kOk);
    return folder;
  }

  // A host path below the drive's folder, from a path written with '/'.
  std::string Host(const std::string& rel) const { return root_ + "/" + rel; }

  void MakeDir(const std::string& rel) { std::filesystem::create_directories(Host(rel)); }

  void MakeFile(const std::string& rel, const std::string& bytes = "x", mode_t mode = 0644) {
    std::filesystem::path p = Host(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    ::chmod(p.c_str(), mode);
  }

  bool Exists(const std::string& rel) const { return std::filesystem::exists(Host(rel)); }

  std::string Read(const std::string& rel) const {
    std::ifstream in(Host(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string HostCwd() const {
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? cwd : "";
  }

  Machine machine_;
  std::string root_;

 private:
  std::string savedCwd_;
  std::vector<std::string> folders_;
};

}  // namespace dos::testing
