/*
 * Builds the application's context from values generated into the build: window entries and plugin
 * settings parsed from JSON text, the capabilities, the frontend URL, icon paths, the package
 * version, the assets, the manifests and the access table. Malformed input is never returned as an
 * error; it ends the program through shell::fatal. The access table is built last because it needs
 * both the parsed capabilities and the manifests.
 */
#include "context/app_context.hpp"

#include <boost/url/parse.hpp>

#include "context/access_tables.hpp"
#include "generated_config.hpp"
#include "shell/error.hpp"

namespace tamrok_desktop {

namespace generated {
// 4096 bytes is 32 x 32 pixels at 4 bytes each, matching the size given below.
extern const std::uint8_t ICON_RGBA[4096];
}

const Icon DEFAULT_WINDOW_ICON{std::span(generated::ICON_RGBA), 32, 32};

namespace {

using nlohmann::json;

// at() throws when a key is missing or not a number, so a width without a height is fatal through
// window_entries.
LogicalSize size_of(const json& entry, const char* width, const char* height) {
  return {entry.at(width).get<double>(), entry.at(height).get<double>()};
}

// One window entry from the configuration; unset values keep the shell's defaults.
WindowSettings window_settings(const json& entry) {
  WindowSettings settings;
  settings.label = entry.value("label", settings.label);
  settings.create = entry.value("create", settings.create);
  settings.url = entry.value("url", settings.url);
  settings.title = entry.value("title", settings.title);
  if (entry.contains("width")) settings.inner_size = size_of(entry, "width", "height");
  if (entry.contains("minWidth")) settings.min_inner_size = size_of(entry, "minWidth", "minHeight");
  if (entry.contains("maxWidth")) settings.max_inner_size = size_of(entry, "maxWidth", "maxHeight");
  settings.drag_drop_enabled = entry.value("dragDropEnabled", settings.drag_drop_enabled);
  return settings;
}

std::vector<WindowSettings> window_entries() {
  std::vector<WindowSettings> windows;
  try {
    for (auto& entry : json::parse(generated::WINDOWS_JSON))
      windows.push_back(window_settings(entry));
  } catch (const json::exception& error) {
    shell::fatal(std::string("invalid window entry in the configuration: ") + error.what());
  }
  return windows;
}

std::map<std::string, json> plugin_configuration() {
  // Parsing without exceptions yields a discarded value for malformed text, which is not an object
  // and so is fatal here too.
  auto parsed = json::parse(generated::PLUGINS_JSON, nullptr, false);
  if (!parsed.is_object()) shell::fatal("the plugin configuration is not a JSON object");
  std::map<std::string, json> plugins;
  for (auto& [name, value] : parsed.items()) plugins.emplace(name, value);
  return plugins;
}

}  // namespace

AppContext build_app_context(AssetSet assets) {
  AppContext context;
  auto& config = context.config;
  config.product_name = generated::PRODUCT_NAME;
  config.version = generated::VERSION;
  config.identifier = generated::IDENTIFIER;
  config.windows = window_entries();
  config.capabilities = parse_capabilities(generated::CAPABILITIES_JSON);
  // Only an absolute URI, one with a scheme, is accepted.
  auto app_url = boost::urls::parse_absolute_uri(generated::FRONTEND_DIST);
  if (!app_url) {
    shell::fatal("frontendDist \"" + std::string(generated::FRONTEND_DIST) + "\" is not a URL");
  }
  config.frontend_dist = boost::urls::url(*app_url);
  for (auto path : generated::ICON_PATHS) config.icons.emplace_back(path);
  config.plugins = plugin_configuration();

  context.package.name = generated::PRODUCT_NAME;
  // A version that does not parse as semver is fatal with the parser's message.
  auto version = parse_semver(generated::VERSION);
  if (!version) shell::fatal(version.error());
  context.package.version = *version;
  context.package.package_name = generated::PACKAGE_NAME;

  context.assets = std::move(assets);
  context.default_window_icon = DEFAULT_WINDOW_ICON;
  context.manifests = build_manifests();
  context.access_table = build_access_table(config.capabilities, context.manifests);
  return context;
}

}  // namespace tamrok_desktop
