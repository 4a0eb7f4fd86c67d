#include "shell/gtk/bridge.hpp"

namespace shell::gtk {

void register_bridge_scheme(WebKitWebContext*, const ShellApp&) {}
void attach_bridge(WebKitWebView*, WebKitUserContentManager*, const ShellApp&, const std::string&) {
}

}  // namespace shell::gtk
