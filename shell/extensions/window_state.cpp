/*
 * Keeps each window's geometry across runs in a JSON file in the app's data folder. One store is
 * shared by the plugin's callbacks: initialize reads the file into it once, a new window with a
 * saved label gets that entry applied, a closing window's geometry is captured, and at exit every
 * web-view window is captured again before the whole map is written. Parsing drops any entry that
 * fails its checks. The option flags limit only what is restored; capture always saves every part.
 */
#include "shell/extensions/window_state.hpp"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>

#include "shell/read_small_file.hpp"
#include "shell/replace_file.hpp"
#include "shell/shell_state.hpp"

namespace shell {

namespace {

// Gives the member only when it is an integer within [low, high].
std::optional<int> int_member(const Json& entry, const char* key, std::int64_t low,
                              std::int64_t high) {
  auto found = entry.find(key);
  if (found == entry.end() || !found->is_number_integer()) return std::nullopt;
  auto value = found->get<std::int64_t>();
  // The unsigned check runs before the range check because the signed read wraps large values:
  // 18446744073709551615 reads as -1, which would pass an "x" range of [INT_MIN, INT_MAX].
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

// One window's entry; nothing when a member is missing, of the wrong kind or out of range. The
// position is both "x" and "y", or neither where it was not known.
std::optional<SavedWindow> window_from_json(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  constexpr std::int64_t int_low = std::numeric_limits<int>::min();
  constexpr std::int64_t int_high = std::numeric_limits<int>::max();
  auto width = int_member(entry, "width", 1, MAX_SAVED_SIDE);
  auto height = int_member(entry, "height", 1, MAX_SAVED_SIDE);
  auto maximized = bool_member(entry, "maximized");
  auto visible = bool_member(entry, "visible");
  auto decorated = bool_member(entry, "decorated");
  auto fullscreen = bool_member(entry, "fullscreen");
  if (!width || !height || !maximized || !visible || !decorated || !fullscreen) {
    return std::nullopt;
  }
  SavedWindow saved{{0, 0, *width, *height, *maximized, *visible, *decorated, *fullscreen}};
  saved.has_position = entry.contains("x") || entry.contains("y");
  if (saved.has_position) {
    auto x = int_member(entry, "x", int_low, int_high);
    auto y = int_member(entry, "y", int_low, int_high);
    if (!x || !y) return std::nullopt;
    saved.geometry.x = *x;
    saved.geometry.y = *y;
  }
  return saved;
}

// Keys come out in insertion order. A window without a position is written with no "x" or "y", so
// reading the file back sets has_position to false.
nlohmann::ordered_json window_to_json(const SavedWindow& saved) {
  const auto& geometry = saved.geometry;
  nlohmann::ordered_json entry = {{"width", geometry.width}, {"height", geometry.height}};
  if (saved.has_position) {
    entry["x"] = geometry.x;
    entry["y"] = geometry.y;
  }
  entry["maximized"] = geometry.maximized;
  entry["visible"] = geometry.visible;
  entry["decorated"] = geometry.decorated;
  entry["fullscreen"] = geometry.fullscreen;
  return entry;
}

// Written as a whole: a reader sees the old file or the new one, never half of one.
bool write_state_file(const std::filesystem::path& path, const SavedWindows& saved) {
  std::error_code error;
  // A failure here is ignored; replace_file then fails and its result reports it.
  std::filesystem::create_directories(path.parent_path(), error);
  return replace_file(path, window_state_text(saved));
}

bool intersects(const Rect& a, const Rect& b) {
  // Edges are summed in 64 bits, so x near INT_MAX plus a width does not overflow.
  auto right = [](const Rect& r) { return static_cast<std::int64_t>(r.x) + r.width; };
  auto bottom = [](const Rect& r) { return static_cast<std::int64_t>(r.y) + r.height; };
  // Strict comparisons make touching edges not count: a window at x = -800 with width 800 ends at
  // 0 and does not meet a monitor starting at 0.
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
  const WindowGeometry& from = saved->second.geometry;
  WindowGeometry geometry = *current;
  auto flags = store.options.flags;
  if (flags & STATE_SIZE) {
    geometry.width = from.width;
    geometry.height = from.height;
  }
  bool restore_position = false;
  // The saved position is used only if it was saved with one, the backend knows positions, and
  // part of the window would land on a current monitor. Otherwise the current position stays and
  // restore_position is false.
  if ((flags & STATE_POSITION) && saved->second.has_position && backend.knows_window_positions()) {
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
  auto& backend = *app.state().backend;
  auto geometry = backend.window_geometry(label);
  if (!geometry) return;
  // Positions are marked unknown when the backend cannot report them, so that entry is written
  // without x and y.
  SavedWindow saved{*geometry, backend.knows_window_positions()};
  // A window that the window manager has tiled fills its tile, not the screen: it is not
  // maximised, and its size is the one it had before (the backend reports that one).
  bool tiled = geometry->tiled ||
               (geometry->maximized_or_tile && !fills_work_area(*geometry->maximized_or_tile));
  saved.geometry.maximized = geometry->maximized && !tiled;
  // The tile details are cleared so they are never stored or restored.
  saved.geometry.tiled = false;
  saved.geometry.maximized_or_tile.reset();
  // Overwrites any earlier capture of the same label, so the last close or the exit pass wins.
  store.saved[label] = saved;
}

}  // namespace

bool fills_work_area(const MaximizedOrTile& shown) {
  // Each side at least three quarters of the work area's, in integers: 4 * side >= 3 * area side.
  auto covers = [](int side, int area_side) {
    // For an 800-pixel work-area side, 720 covers it (2880 >= 2400) but a 400-pixel half tile does
    // not (1600 < 2400).
    return 4 * static_cast<std::int64_t>(side) >= 3 * static_cast<std::int64_t>(area_side);
  };
  return covers(shown.width, shown.work_area.width) && covers(shown.height, shown.work_area.height);
}

SavedWindows parse_window_state(std::string_view text) {
  // Parsed without exceptions; bad text yields a discarded value and an empty map.
  auto parsed = Json::parse(text, nullptr, false);
  SavedWindows saved;
  if (parsed.is_discarded() || !parsed.is_object()) return saved;
  for (auto& [label, entry] : parsed.items()) {
    if (auto window = window_from_json(entry)) saved[label] = *window;
  }
  return saved;
}

std::string window_state_text(const SavedWindows& saved) {
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  for (auto& [label, window] : saved) document[label] = window_to_json(window);
  // The replace handler writes invalid UTF-8 in labels as replacement characters instead of
  // throwing.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

ShellPlugin window_state_plugin(WindowStateOptions options) {
  auto store = std::make_shared<WindowStateStore>();
  store->options = std::move(options);
  ShellPlugin plugin;
  plugin.name = "window-state";
  plugin.initialize = [store](const ShellApp& app, const Json&) -> Result<> {
    auto folder = app_data_dir(app);
    // Without a data folder, nothing is read or written, but restore and capture still work in
    // memory for this run.
    if (!folder) return {};
    store->file = *folder / store->options.filename;
    // A missing or oversized file leaves the store empty.
    if (auto text = read_small_file(*store->file, MAX_STATE_FILE_SIZE)) {
      store->saved = parse_window_state(*text);
    }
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
    // A failed write is not reported; the next run finds the old file or none.
    if (store->file) write_state_file(*store->file, store->saved);
  };
  return plugin;
}

}  // namespace shell
