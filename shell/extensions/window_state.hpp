// Window state: remembers each window's size, position and states across runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "shell/backend.hpp"
#include "shell/plugin.hpp"

namespace shell {

enum StateFlags : std::uint32_t {
  STATE_SIZE = 1,
  STATE_POSITION = 2,
  STATE_MAXIMIZED = 4,
  STATE_VISIBLE = 8,
  STATE_DECORATIONS = 16,
  STATE_FULLSCREEN = 32,
  STATE_ALL = 63,
};

struct WindowStateOptions {
  std::string filename = ".window-state.json";
  std::uint32_t flags = STATE_ALL;
};

ShellPlugin window_state_plugin(WindowStateOptions options = {});

// Whether a window reported maximised where that may mean a tile is maximised: it fills its
// monitor's work area, as far as the toolkit knows it. On Wayland the toolkit sees neither panels
// nor the window manager's title bar, so the window need only cover most of each side (a
// maximised window under a 44-pixel panel and a title bar covers 90 % of 800 pixels); a tile
// beside or below another covers half a side or less. A tile alone on its output is taken as
// maximised: it fills the output there as well.
bool fills_work_area(const MaximizedOrTile& shown);

// --- the file, for tests and fuzzing -------------------------------------------------------

// A saved width or height above this is not a window.
inline constexpr int MAX_SAVED_SIDE = 100000;
// A larger state file is not read at all.
inline constexpr std::size_t MAX_STATE_FILE_SIZE = 64 * 1024;

// One window as saved. Where the toolkit cannot know a window's position (Wayland), none is saved
// and the geometry's x and y mean nothing.
struct SavedWindow {
  WindowGeometry geometry;
  bool has_position = true;
};
using SavedWindows = std::map<std::string, SavedWindow>;

// The windows of a state file's text. Text that is not a JSON object holds no window; an entry
// with a member missing, of the wrong kind or out of range is left out.
SavedWindows parse_window_state(std::string_view text);
// The file's text: two-space indents, ending in a line break.
std::string window_state_text(const SavedWindows& saved);

}  // namespace shell
