#include "src/setup.hpp"

#include "shell/window.hpp"

namespace tamrok_desktop {

shell::Result<> setup(const shell::ShellApp& app) {
  const auto& config = shell::app_config(app);
  if (!config.frontend_dist || !std::holds_alternative<boost::urls::url>(*config.frontend_dist)) {
    return shell::fail("frontendDist must be the app URL (set by scripts/desktop)");
  }
  if (config.windows.empty()) return shell::fail("desktop.conf.json has no window");
  auto builder = shell::window_builder_from_settings(app, config.windows.front());
  if (!builder) return std::unexpected(builder.error());
  auto window = shell::build_window(app, std::move(*builder));
  if (!window) return std::unexpected(window.error());
  return {};
}

}  // namespace tamrok_desktop
