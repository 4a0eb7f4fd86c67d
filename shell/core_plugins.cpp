#include "shell/core_plugins.hpp"

namespace shell {

std::vector<ShellPlugin> core_plugins() {
  std::vector<ShellPlugin> plugins;
  for (const char* area :
       {"app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"}) {
    ShellPlugin plugin;
    plugin.name = area;
    // No page of this product is granted a core command; none is carried out.
    plugin.handle_command = [](CommandRequest) { return false; };
    plugins.push_back(std::move(plugin));
  }
  return plugins;
}

}  // namespace shell
