/*
 * Replaces a file whole by writing a sibling ".tmp" file, syncing it and renaming it over the
 * target.
 */
#include "shell/replace_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace shell {

namespace {

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    auto put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace

bool replace_file(const std::filesystem::path& path, std::string_view text) {
  auto temporary = path;
  temporary += ".tmp";
  // O_EXCL with O_NOFOLLOW refuses any existing file or link at the temporary name; a leftover one
  // is removed once and the open retried.
  int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
  int fd = ::open(temporary.c_str(), flags, 0666);
  if (fd < 0 && errno == EEXIST) {
    ::unlink(temporary.c_str());  // left behind by an interrupted run
    fd = ::open(temporary.c_str(), flags, 0666);
  }
  if (fd < 0) return false;
  bool written = write_all(fd, text) && ::fsync(fd) == 0;
  // close runs even after a failed write, so the descriptor is always released; its own failure
  // also cancels the rename.
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace shell
