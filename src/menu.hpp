// The application menu: the shell's menu bar with Reload and the zoom items in View.
#pragma once

#include "shell/menu.hpp"

namespace tamrok_desktop {

shell::Result<shell::Menu> build_menu(const shell::ShellApp& app);
void handle_menu_event(const shell::ShellApp& app, const shell::MenuEvent& event);

}  // namespace tamrok_desktop
