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
    for (const std::string& f : folders_) std::filesystem::remove_all(f);
  }

  std::string MakeTempFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "fdk-dos-XXXXXX").string();
    char* made = ::mkdtemp(templ.data());
    EXPECT_NE(made, nullptr);
    char real[PATH_MAX];
    EXPECT_NE(::realpath(templ.c_str(), real), nullptr);
    folders_.push_back(real);
    return real;
  }

  // A host path below the drive's folder.
  std::string Host(const std::string& rel) const { return root_ + "/" + rel; }

  void Dir(const std::string& rel) { std::filesystem::create_directories(Host(rel)); }

  void File(const std::string& rel, const std::string& bytes = "x", mode_t mode = 0644) {
    std::filesystem::path p = Host(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    ::chmod(p.c_str(), mode);
  }

  std::string Contents(const std::string& rel) const {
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
