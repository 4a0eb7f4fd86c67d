#include "src/menu.hpp"

namespace tamrok_desktop {

shell::Result<shell::Menu> build_menu(const shell::ShellApp& app) {
  return shell::default_menu_bar(app);
}

void handle_menu_event(const shell::ShellApp&, const shell::MenuEvent&) {}

}  // namespace tamrok_desktop
