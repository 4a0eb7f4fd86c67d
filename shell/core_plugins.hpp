// The shell's own core areas as extensions (app, event, image, menu, path, resources, tray,
// webview, window). Pages reach them only through the access check.
#pragma once

#include <vector>

#include "shell/plugin.hpp"

namespace shell {

std::vector<ShellPlugin> core_plugins();

}  // namespace shell
