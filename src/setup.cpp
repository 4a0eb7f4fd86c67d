#include "src/setup.hpp"

#include "shell/extensions/deep_link.hpp"
#include "shell/window.hpp"
#include "src/deep_links.hpp"
#include "src/link_policy.hpp"
#include "src/zoom.hpp"
#include "src/zoom_state.hpp"

namespace tamrok_desktop {

namespace {

// The operating system the page is told it runs on.
constexpr const char* DESK_OS = "linux";

std::string to_json_text(const DeskInfo& info) {
  nlohmann::json object{{"os", info.os}, {"version", info.version}};
  return object.dump();  // compact, members in key order
}

}  // namespace

std::optional<std::string> json_string_entry(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::vector<std::string> deep_link_schemes(const std::map<std::string, nlohmann::json>& plugins) {
  std::vector<std::string> schemes;
  auto found = plugins.find("deep-link");
  if (found == plugins.end() || !found->second.is_object()) return schemes;
  auto desktop = found->second.find("desktop");
  if (desktop == found->second.end() || !desktop->is_object()) return schemes;
  auto list = desktop->find("schemes");
  if (list == desktop->end() || !list->is_array()) return schemes;
  for (auto& element : *list) {
    if (auto scheme = json_string_entry(element)) schemes.push_back(std::move(*scheme));
  }
  return schemes;
}

std::string page_globals_script(const DeskInfo& info) {
  return "window.__TAMROK_SURFACE__ = 'desk';\nwindow.__TAMROK_DESK__ = " + to_json_text(info) +
         ";";
}

shell::Result<> setup(const shell::ShellApp& app) {
  const auto& config = shell::app_config(app);

  // 1-2. The configuration must name the app URL and carry a window.
  const auto* dist =
      config.frontend_dist ? std::get_if<boost::urls::url>(&*config.frontend_dist) : nullptr;
  if (dist == nullptr)
    return shell::fail("frontendDist must be the app URL (set by scripts/desktop)");
  boost::urls::url app_url = *dist;
  if (config.windows.empty()) return shell::fail(std::string(CONFIG_FILE_NAME) + " has no window");

  // 3-5. The stored zoom level becomes the shared zoom state.
  auto data_dir = shell::app_data_dir(app);
  if (!data_dir) return std::unexpected(data_dir.error());
  auto store = std::make_unique<FileZoomStore>(*data_dir / "zoom.txt");
  std::size_t level = store->load().value_or(DEFAULT_ZOOM_INDEX);
  shell::manage_state<ZoomState>(app, std::move(store), level);

  // 6-7. Deep-link schemes and the page globals.
  auto schemes = deep_link_schemes(config.plugins);
  auto script = page_globals_script({DESK_OS, shell::package_version(app)});

  // 8. The main window, built in one go with its script and link rules.
  auto builder = shell::window_builder_from_settings(app, config.windows.front());
  if (!builder) return std::unexpected(builder.error());
  shell::add_initialization_script(*builder, std::move(script));
  shell::set_navigation_handler(*builder, navigation_policy(app, app_url));
  shell::set_new_window_handler(*builder, new_window_policy(app));
  shell::set_download_handler(*builder, download_policy(app_url));
  auto window = shell::build_window(app, std::move(*builder));
  if (!window) return std::unexpected(window.error());

  // 9. Its zoom.
  if (auto zoomed = shell::set_web_view_zoom(*window, ZOOM_LEVELS[level]); !zoomed) {
    return shell::fail("runtime error: " + zoomed.error().text);
  }

  // 10-11. Deep links: those the app was opened with, then those that arrive later.
  if (auto links = shell::current_deep_links(app); links && *links) {
    handle_deep_links(app, app_url, schemes, **links);
  }
  shell::on_open_url(app, deep_link_listener(app, app_url, schemes));
  return {};
}

}  // namespace tamrok_desktop
