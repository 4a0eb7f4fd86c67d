// Stands in for app_main behind the real process entry (src/main.cpp): reports what the entry
// prepared, the SIGPIPE disposition and the standard descriptors, on standard output.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "src/app_main.hpp"

namespace tamrok_desktop {

void app_main() {
  struct sigaction pipe_action {};
  ::sigaction(SIGPIPE, nullptr, &pipe_action);
  std::printf("sigpipe %s\n", pipe_action.sa_handler == SIG_IGN ? "ignored" : "not ignored");
  for (int fd = 0; fd <= 2; ++fd) {
    char target[256] = {};
    auto length =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    std::printf("fd %d %s\n", fd, length < 0 ? "closed" : target);
  }
  std::fflush(stdout);
  ::_exit(0);
}

}  // namespace tamrok_desktop
