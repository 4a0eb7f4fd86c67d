// The start-up hook: opens the main window on the app URL.
#pragma once

#include "shell/app.hpp"

namespace tamrok_desktop {

shell::Result<> setup(const shell::ShellApp& app);

}  // namespace tamrok_desktop
