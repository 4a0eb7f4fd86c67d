#include "shell/main_thread.hpp"

#include <unistd.h>

namespace shell {

bool on_process_main_thread() {
  // On Linux the first thread's id is the process id.
  return gettid() == getpid();
}

}  // namespace shell
