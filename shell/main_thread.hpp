// The process's main thread: the one the program started on.
#pragma once

namespace shell {

// True on the thread the process started on, whichever thread asks.
bool on_process_main_thread();

}  // namespace shell
