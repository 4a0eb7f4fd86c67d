// Bringing the main window to the user.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/window.hpp"

namespace tamrok_desktop {

// Unminimises, shows and focuses the first web-view window; nothing when there is none. A later
// launch's id or token, when its launcher gave one, goes to the window first, so that the window
// manager lets the window come in front.
std::optional<shell::ShellWindow> focus_main_window(const shell::ShellApp& app,
                                                    shell::LaunchActivation activation = {});
// A second launch only brings the window forward; its arguments are not read.
void on_second_instance(const shell::ShellApp& app, std::vector<std::string> arguments,
                        std::string working_dir, shell::LaunchActivation activation);

}  // namespace tamrok_desktop
