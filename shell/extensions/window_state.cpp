#include "shell/extensions/window_state.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include "shell/backend.hpp"
#include "shell/replace_file.hpp"
#include "shell/shell_state.hpp"

namespace shell {

namespace {

using SavedWindows = std::map<std::string, WindowGeometry>;

constexpr std::int64_t MAX_SIDE = 100000;

std::optional<int> int_member(const Json& entry, const char* key, std::int64_t low,
                              std::int64_t high) {
  auto found = entry.find(key);
  if (found == entry.end() || !found->is_number_integer()) return std::nullopt;
  auto value = found->get<std::int64_t>();
  if (found->is_number_unsigned() &&
      found->get<std::uint64_t>() > static_cast<std::uint64_t>(high)) {
    return std::nullopt;
  }
  if (value < low || value > high) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<bool> bool_member(const Json& entry, const char* key) {
  auto found = entry.find(key);
  if (found == entry.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

// One window's entry; nothing when a member is missing, of the wrong kind or out of range.
std::optional<WindowGeometry> geometry_from_json(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  constexpr std::int64_t int_low = std::numeric_limits<int>::min();
  constexpr std::int64_t int_high = std::numeric_limits<int>::max();
  auto width = int_member(entry, "width", 1, MAX_SIDE);
  auto height = int_member(entry, "height", 1, MAX_SIDE);
  auto x = int_member(entry, "x", int_low, int_high);
  auto y = int_member(entry, "y", int_low, int_high);
  auto maximized = bool_member(entry, "maximized");
  auto visible = bool_member(entry, "visible");
  auto decorated = bool_member(entry, "decorated");
  auto fullscreen = bool_member(entry, "fullscreen");
  if (!width || !height || !x || !y || !maximized || !visible || !decorated || !fullscreen) {
    return std::nullopt;
  }
  return WindowGeometry{*x, *y, *width, *height, *maximized, *visible, *decorated, *fullscreen};
}

nlohmann::ordered_json geometry_to_json(const WindowGeometry& geometry) {
  return {{"width", geometry.width},
          {"height", geometry.height},
          {"x", geometry.x},
          {"y", geometry.y},
          {"maximized", geometry.maximized},
          {"visible", geometry.visible},
          {"decorated", geometry.decorated},
          {"fullscreen", geometry.fullscreen}};
}

// A missing or unreadable file, or one that is not a JSON object, holds no window.
SavedWindows read_state_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  auto parsed = Json::parse(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(),
                            nullptr, false);
  SavedWindows saved;
  if (parsed.is_discarded() || !parsed.is_object()) return saved;
  for (auto& [label, entry] : parsed.items()) {
    if (auto geometry = geometry_from_json(entry)) saved[label] = *geometry;
  }
  return saved;
}

// Written as a whole: a reader sees the old file or the new one, never half of one.
bool write_state_file(const std::filesystem::path& path, const SavedWindows& saved) {
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  for (auto& [label, geometry] : saved) document[label] = geometry_to_json(geometry);
  std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";

  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  return replace_file(path, text);
}

bool intersects(const Rect& a, const Rect& b) {
  auto right = [](const Rect& r) { return static_cast<std::int64_t>(r.x) + r.width; };
  auto bottom = [](const Rect& r) { return static_cast<std::int64_t>(r.y) + r.height; };
  return a.x < right(b) && b.x < right(a) && a.y < bottom(b) && b.y < bottom(a);
}

// A position counts as on screen when some of the window lies on a current monitor.
bool on_some_monitor(const Backend& backend, const WindowGeometry& geometry) {
  Rect window{geometry.x, geometry.y, geometry.width, geometry.height};
  for (auto& monitor : backend.monitor_areas()) {
    if (intersects(window, monitor)) return true;
  }
  return false;
}

struct WindowStateStore {
  WindowStateOptions options;
  std::optional<std::filesystem::path> file;  // none when there is no data folder
  SavedWindows saved;
};

void restore(const WindowStateStore& store, const ShellApp& app, const std::string& label) {
  auto saved = store.saved.find(label);
  if (saved == store.saved.end()) return;
  auto& backend = *app.state().backend;
  auto current = backend.window_geometry(label);
  if (!current) return;
  const WindowGeometry& from = saved->second;
  WindowGeometry geometry = *current;
  auto flags = store.options.flags;
  if (flags & STATE_SIZE) {
    geometry.width = from.width;
    geometry.height = from.height;
  }
  bool restore_position = false;
  if (flags & STATE_POSITION) {
    WindowGeometry placed = geometry;
    placed.x = from.x;
    placed.y = from.y;
    restore_position = on_some_monitor(backend, placed);
    if (restore_position) geometry = placed;
  }
  if (flags & STATE_MAXIMIZED) geometry.maximized = from.maximized;
  if (flags & STATE_VISIBLE) geometry.visible = from.visible;
  if (flags & STATE_DECORATIONS) geometry.decorated = from.decorated;
  if (flags & STATE_FULLSCREEN) geometry.fullscreen = from.fullscreen;
  backend.set_window_geometry(label, geometry, restore_position);
}

void capture(WindowStateStore& store, const ShellApp& app, const std::string& label) {
  if (auto geometry = app.state().backend->window_geometry(label)) store.saved[label] = *geometry;
}

}  // namespace

ShellPlugin window_state_plugin(WindowStateOptions options) {
  auto store = std::make_shared<WindowStateStore>();
  store->options = std::move(options);
  ShellPlugin plugin;
  plugin.name = "window-state";
  plugin.initialize = [store](const ShellApp& app, const Json&) -> Result<> {
    auto folder = app_data_dir(app);
    if (!folder) return {};
    store->file = *folder / store->options.filename;
    store->saved = read_state_file(*store->file);
    return {};
  };
  plugin.on_window_created = [store](const ShellApp& app, const std::string& label) {
    restore(*store, app, label);
  };
  plugin.on_window_closing = [store](const ShellApp& app, const std::string& label) {
    capture(*store, app, label);
  };
  plugin.on_exit = [store](const ShellApp& app) {
    for (auto& label : app.state().backend->web_view_windows()) capture(*store, app, label);
    if (store->file) write_state_file(*store->file, store->saved);
  };
  return plugin;
}

}  // namespace shell
