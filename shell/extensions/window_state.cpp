#include "shell/extensions/window_state.hpp"

namespace shell {

ShellPlugin window_state_plugin(WindowStateOptions) {
  ShellPlugin plugin;
  plugin.name = "window-state";
  return plugin;
}

}  // namespace shell
