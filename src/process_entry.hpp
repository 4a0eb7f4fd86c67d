// What the process entry does before app_main: standard descriptors that are closed are opened on
// the null device, and SIGPIPE is ignored (a write to a closed socket or pipe then fails with EPIPE
// instead of ending the process). The main thread keeps its name: on Linux it is the process's
// name, which ps, top and pkill show and match.
#pragma once

namespace tamrok_desktop {

void prepare_process();

}  // namespace tamrok_desktop
