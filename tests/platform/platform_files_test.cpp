// The platform's door to the file system, as the record store and
// warden-admin use it: what a path names, answered as a value whether or
// not anything is there, and a new file made with its mode exactly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/platform.h"

namespace warden::platform {
namespace {

// Checks file_info, nothing_there and create_file against a real folder made anew for each test
// and removed after it. The one file in it, holding "held", serves as a plain file, as a false
// folder within a path, and as the existing file that must keep its content. Results are compared
// with what ::stat reports on the same paths.
class PlatformFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the six X's in place, so it needs a writable string, and
    // `pattern` is the folder's path only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "warden-platform-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    std::ofstream(folder_ + "/file") << "held";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string read(const std::string& path) const {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string folder_;
};

// `regular` counts only where `found` is true; the loop never reads it for the other cases.
struct LookCase {
  const char* what;
  const char* path;  // inside the test's folder
  bool found;
  bool regular;
};

TEST_F(PlatformFiles, WhatAPathNamesIsAnsweredWhetherOrNotAnythingIsThere) {
  const LookCase cases[] = {
      {"a plain file", "/file", true, true},
      {"a folder", "", true, false},
      {"nothing", "/missing", false, false},
      {"a file taken for a folder on the way", "/file/inside", false, false},
      {"a folder missing on the way", "/missing/inside", false, false},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder_ + c.path;
    // The starting values are marks: a failed look must leave the inode at 7, and the folder case
    // must turn `regular` from true to false.
    FileInfo info{7, 7, true};
    const int error = file_info(path, info);
    if (!c.found) {
      EXPECT_NE(error, 0);
      // Two different errors must count here: a missing name gives ENOENT, while /file/inside
      // gives ENOTDIR.
      EXPECT_TRUE(nothing_there(error)) << error;
      EXPECT_EQ(info.inode, 7u) << "left as it was";
      continue;
    }
    ASSERT_EQ(error, 0);
    EXPECT_EQ(info.regular, c.regular);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(info.device, st.st_dev);
    EXPECT_EQ(info.inode, st.st_ino);
  }
  EXPECT_FALSE(nothing_there(EACCES)) << "a path that cannot be looked at may still hold a file";
}

TEST_F(PlatformFiles, ANewFileGetsItsModeExactlyAndAnExistingOneIsLeftAlone) {
  // This umask would cut 0660 down to 0600, so a plain open with that mode would fail the check
  // below. It belongs to the whole process and is put back before the first check can leave the
  // test.
  const mode_t previous = ::umask(077);
  const Creation made = create_file(folder_ + "/new", 0660);
  const Creation again = create_file(folder_ + "/file", 0660);
  const Creation nowhere = create_file(folder_ + "/missing/new", 0660);
  ::umask(previous);

  EXPECT_TRUE(made.made);
  EXPECT_FALSE(made.existed);
  EXPECT_EQ(made.error, 0);
  struct stat st {};
  ASSERT_EQ(::stat((folder_ + "/new").c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0660u) << "whatever the umask";

  EXPECT_TRUE(again.existed);
  EXPECT_FALSE(again.made);
  EXPECT_EQ(again.error, 0);
  EXPECT_EQ(read(folder_ + "/file"), "held");

  EXPECT_FALSE(nowhere.made);
  EXPECT_FALSE(nowhere.existed);
  EXPECT_EQ(nowhere.error, ENOENT);
}

}  // namespace
}  // namespace warden::platform
