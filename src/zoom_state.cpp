/*
 * Steps the shared zoom level for the View menu and applies it to every web view, or reloads them
 * all for the Reload row.
 */
#include "src/zoom_state.hpp"

#include <algorithm>

#include "shell/window.hpp"

namespace tamrok_desktop {

namespace {

// Clamps at both ends of the ladder: In at 12 stays 12, Out at 0 stays 0; Actual goes back to
// index 5, factor 1.0.
std::size_t next_level(std::size_t level, ZoomAction action) {
  switch (action) {
    case ZoomAction::In:
      return std::min(level + 1, ZOOM_LEVELS.size() - 1);
    case ZoomAction::Out:
      return level == 0 ? 0 : level - 1;
    case ZoomAction::Actual:
      return DEFAULT_ZOOM_INDEX;
  }
  return level;
}

}  // namespace

void apply_zoom(const shell::ShellApp& app, std::optional<ZoomAction> action) {
  if (!action) {
    for (auto& [label, window] : shell::list_web_view_windows(app)) {
      (void)shell::reload_web_view(window);
    }
    return;
  }

  // The state registry is asked (and released) before the zoom lock is taken.
  auto& state = shell::app_state<ZoomState>(app);
  // Held until the save, so the stored level is the one last applied.
  std::lock_guard hold(state.lock);
  state.level = next_level(state.level, *action);
  double factor = zoom_factor(state.level);
  for (auto& [label, window] : shell::list_web_view_windows(app)) {
    (void)shell::set_web_view_zoom(window, factor);
  }
  state.store->save(state.level);
}

}  // namespace tamrok_desktop
