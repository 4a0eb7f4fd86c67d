// The application context: the product's configuration, package details, default window icon
// and access tables, built once at start from compiled-in constants.
#pragma once

#include <boost/url/url.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "context/access.hpp"
#include "context/semver.hpp"

namespace tamrok_desktop {

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

// One window entry. Defaults are the window shell's; the product sets the commented values.
struct WindowSettings {
  std::string label = "main";
  bool create = true;              // created by the shell when the loop is ready
  std::string url = "index.html";  // app-relative start page; "index.html" is the app URL itself
  std::string title = "Desk";
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalSize> max_inner_size;
  bool drag_drop_enabled = true;  // the shell's own handling of files dropped on the window
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;
  bool visible = true;
  bool decorations = true;
  bool center = false;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool zoom_hotkeys_enabled = false;
};

// Where the pages come from: the app URL, a directory of built assets, or a list of files.
struct FrontendDirectory {
  std::filesystem::path path;
};
struct FrontendFiles {
  std::vector<std::filesystem::path> paths;
};
using FrontendDist = std::variant<boost::urls::url, FrontendDirectory, FrontendFiles>;

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  std::vector<Capability> capabilities;
  std::optional<FrontendDist> frontend_dist;
  std::vector<std::filesystem::path> icons;  // packaging inputs, not read at run time
  std::map<std::string, nlohmann::json> plugins;
  bool with_global_api = false;
  bool freeze_prototype = false;
};

struct PackageMeta {
  std::string name;  // display name
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct Icon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The window shell's view of web assets built into the program. This product has none.
class AssetSet {
 public:
  void prepare() const {}
  std::optional<std::span<const std::uint8_t>> get(std::string_view) const { return std::nullopt; }
  void iterate(const std::function<void(std::string_view, std::span<const std::uint8_t>)>&) const {}
  std::vector<std::string> csp_hashes(std::string_view) const { return {}; }
};

struct AppContext {
  AppConfig config;
  AssetSet assets;
  Icon default_window_icon;
  PackageMeta package;
  std::map<std::string, PluginPermissions> manifests;
  AccessTable access_table;
};

extern const Icon DEFAULT_WINDOW_ICON;

// Builds the context from the compiled-in constants. A compiled-in value that is not valid ends
// the process (status 101).
AppContext build_app_context(AssetSet assets);

}  // namespace tamrok_desktop
