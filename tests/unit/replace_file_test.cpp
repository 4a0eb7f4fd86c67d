// replace_file's steps as the system sees them. The unit test binary is linked with
// --wrap=fsync and --wrap=rename, so the calls that replace_file makes come through the
// journal below on their way to the C library.
#include "shell/replace_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace {

struct Journal {
  std::vector<std::string> calls;
  bool fail_sync = false;
};

// Only the test's own thread writes to the journal it opens.
thread_local Journal* journal = nullptr;

struct JournalScope {
  Journal entries;
  JournalScope() { journal = &entries; }
  ~JournalScope() { journal = nullptr; }
};

std::string fd_path(int fd) {
  char target[PATH_MAX];
  auto length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
  return length < 0 ? "?" : std::string(target, static_cast<std::size_t>(length));
}

}  // namespace

extern "C" {
int __real_fsync(int fd);
int __real_rename(const char* from, const char* to);

int __wrap_fsync(int fd) {
  if (journal) {
    journal->calls.push_back("fsync " + fd_path(fd));
    if (journal->fail_sync) {
      errno = EIO;
      return -1;
    }
  }
  return __real_fsync(fd);
}

int __wrap_rename(const char* from, const char* to) {
  if (journal) journal->calls.push_back(std::string("rename ") + from + " " + to);
  return __real_rename(from, to);
}
}

namespace {

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ReplaceFile, SyncsTheNewFileBeforeRenamingItOverTheOldOne) {
  testing_support::TempDir dir;
  auto path = dir.path() / "zoom.txt";
  std::ofstream(path) << "1.0";
  auto temporary = path.string() + ".tmp";

  JournalScope scope;
  ASSERT_TRUE(shell::replace_file(path, "1.25"));
  EXPECT_EQ(scope.entries.calls, (std::vector<std::string>{
                                     "fsync " + temporary,
                                     "rename " + temporary + " " + path.string(),
                                 }));
  EXPECT_EQ(read(path), "1.25");
}

TEST(ReplaceFile, AFailedSyncKeepsTheOldFileAndLeavesNoTemporary) {
  testing_support::TempDir dir;
  auto path = dir.path() / "zoom.txt";
  std::ofstream(path) << "1.0";

  JournalScope scope;
  scope.entries.fail_sync = true;
  EXPECT_FALSE(shell::replace_file(path, "1.25"));
  EXPECT_EQ(scope.entries.calls.size(), 1u);
  EXPECT_EQ(read(path), "1.0");
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

}  // namespace
