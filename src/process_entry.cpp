/*
 * Prepares the process for main before anything else opens files.
 */
#include "src/process_entry.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace tamrok_desktop {

namespace {

void reopen_closed_std_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) {
      int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      // open gives the lowest free descriptor, usually the closed one itself; otherwise it is
      // copied onto fd.
      if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
      }
    }
  }
}

}  // namespace

void prepare_process() {
  reopen_closed_std_descriptors();
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace tamrok_desktop
