#include "shell/extensions/deep_link.hpp"

namespace shell {

ShellPlugin deep_link_plugin() {
  ShellPlugin plugin;
  plugin.name = "deep-link";
  return plugin;
}

Result<std::optional<std::vector<boost::urls::url>>> current_deep_links(const ShellApp&) {
  return std::nullopt;
}

EventId on_open_url(const ShellApp& app, EventListener listener) {
  return listen_event(app, DEEP_LINK_EVENT, std::move(listener));
}

}  // namespace shell
