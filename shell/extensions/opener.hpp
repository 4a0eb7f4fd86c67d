// Link opening: hands URLs to the system's default handler.
#pragma once

#include <string>

#include "shell/plugin.hpp"

namespace shell {

ShellPlugin opener_plugin();
// Starts the system's handler for `url` (xdg-open) detached; fails only when it cannot start.
Result<> open_url_in_system(const ShellApp& app, const std::string& url);

}  // namespace shell
