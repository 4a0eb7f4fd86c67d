// The process entry: sane standard descriptors, no SIGPIPE, then app_main. The main thread keeps
// its name: on Linux it is the process's name, which ps, top and pkill show and match.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "src/app_main.hpp"

namespace {

void reopen_closed_std_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) {
      int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
      }
    }
  }
}

}  // namespace

int main() {
  reopen_closed_std_descriptors();
  std::signal(SIGPIPE, SIG_IGN);
  tamrok_desktop::app_main();
}
