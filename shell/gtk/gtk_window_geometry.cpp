// A window's size, its limits, its place on screen and its states.
#include <gdk/gdkwayland.h>

#include "shell/gtk/gtk_backend.hpp"

namespace shell::gtk {

namespace {

constexpr auto TILED_STATES = GDK_WINDOW_STATE_TILED | GDK_WINDOW_STATE_TOP_TILED |
                              GDK_WINDOW_STATE_RIGHT_TILED | GDK_WINDOW_STATE_BOTTOM_TILED |
                              GDK_WINDOW_STATE_LEFT_TILED;

// Whether the window manager says it has put the window in a tile. On X11 and under GNOME a tile
// is reported as such (a maximised window is reported with all four edges tiled as well).
bool in_tile(GdkWindowState state) {
  return !(state & GDK_WINDOW_STATE_MAXIMIZED) && (state & TILED_STATES);
}

// GTK 3 speaks only the first xdg-shell version, in which a tiling Wayland compositor such as sway
// reports every tile as maximised; without GNOME's own protocol to report tiles, a maximised
// window there may be a tile.
bool maximized_may_be_tile(GdkDisplay* display) {
  return GDK_IS_WAYLAND_DISPLAY(display) &&
         !gdk_wayland_display_query_registry(display, "gtk_shell1");
}

// The window's size as shown and its monitor's work area, to tell a maximised window from a tile.
MaximizedOrTile shown_size(GtkWindow* window) {
  MaximizedOrTile shown;
  gtk_window_get_size(window, &shown.width, &shown.height);
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor =
      native ? gdk_display_get_monitor_at_window(gdk_window_get_display(native), native) : nullptr;
  if (monitor != nullptr) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    shown.work_area = {area.x, area.y, area.width, area.height};
  }
  return shown;
}

constexpr auto PLACED_STATES =
    GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | TILED_STATES;

// Keeps the window's place and size while it is in none of the states the window manager sizes.
void remember_normal(NativeWindow& window, GdkWindowState state) {
  if (state & PLACED_STATES) return;
  GdkRectangle normal{};
  gtk_window_get_position(window.window, &normal.x, &normal.y);
  gtk_window_get_size(window.window, &normal.width, &normal.height);
  window.normal = normal;
}

}  // namespace

void set_up_window_geometry(NativeWindow& window) {
  const auto& settings = window.builder.settings;
  // Both sizes are the window's client area as the window manager sees it, menu bar included:
  // the default size is the whole window, and the minimum goes into the size hints (a minimum on
  // the web view alone would add the menu bar's height to it).
  gtk_window_set_default_size(window.window, static_cast<int>(settings.inner_size.width),
                              static_cast<int>(settings.inner_size.height));
  if (settings.min_inner_size) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(settings.min_inner_size->width);
    hints.min_height = static_cast<int>(settings.min_inner_size->height);
    gtk_window_set_geometry_hints(window.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }

  window.connections.push_back(connect(
      window.window, "window-state-event",
      +[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
        auto& self = *static_cast<NativeWindow*>(data);
        auto state = event->new_window_state;
        self.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
        self.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
        self.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
        self.tiled = in_tile(state);
        remember_normal(self, state);
        return FALSE;
      },
      &window));
  // A window manager's new size and the state change that explains it reach the window in
  // either order (on X11 the size of an un-maximised window comes before the state that says so),
  // so both the configure and the state change look at the state as it is then.
  window.connections.push_back(connect(
      window.window, "configure-event",
      +[](GtkWidget* widget, GdkEventConfigure*, gpointer data) -> gboolean {
        remember_normal(*static_cast<NativeWindow*>(data),
                        gdk_window_get_state(gtk_widget_get_window(widget)));
        return FALSE;
      },
      &window));
}

std::optional<WindowGeometry> GtkBackend::window_geometry(const std::string& label) const {
  auto* window = find(label);
  if (window == nullptr) return std::nullopt;
  WindowGeometry geometry;
  if (window->maximized || window->fullscreen || window->tiled) {
    // The size the window comes back to; before it has had one, the size it asked for.
    if (window->normal) {
      geometry.x = window->normal->x;
      geometry.y = window->normal->y;
      geometry.width = window->normal->width;
      geometry.height = window->normal->height;
    } else {
      gtk_window_get_position(window->window, &geometry.x, &geometry.y);
      gtk_window_get_default_size(window->window, &geometry.width, &geometry.height);
    }
  } else {
    gtk_window_get_position(window->window, &geometry.x, &geometry.y);
    gtk_window_get_size(window->window, &geometry.width, &geometry.height);
  }
  geometry.maximized = window->maximized;
  geometry.fullscreen = window->fullscreen;
  geometry.tiled = window->tiled;
  if (window->maximized &&
      maximized_may_be_tile(gtk_widget_get_display(GTK_WIDGET(window->window)))) {
    geometry.maximized_or_tile = shown_size(window->window);
  }
  geometry.visible = gtk_widget_get_visible(GTK_WIDGET(window->window));
  geometry.decorated = gtk_window_get_decorated(window->window);
  return geometry;
}

void GtkBackend::set_window_geometry(const std::string& label, const WindowGeometry& geometry,
                                     bool restore_position) {
  auto* window = find(label);
  if (window == nullptr) return;
  if (geometry.width > 0 && geometry.height > 0) {
    gtk_window_set_default_size(window->window, geometry.width, geometry.height);
    gtk_window_resize(window->window, geometry.width, geometry.height);
  }
  if (restore_position) gtk_window_move(window->window, geometry.x, geometry.y);
  gtk_window_set_decorated(window->window, geometry.decorated);
  if (geometry.maximized) gtk_window_maximize(window->window);
  if (geometry.fullscreen) gtk_window_fullscreen(window->window);
  window->builder.settings.visible = geometry.visible;
}

std::vector<Rect> GtkBackend::monitor_areas() const {
  std::vector<Rect> areas;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return areas;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    areas.push_back({area.x, area.y, area.width, area.height});
  }
  return areas;
}

bool GtkBackend::knows_window_positions() const {
  // A Wayland client neither learns where its window is nor chooses it: GTK answers 0,0 and
  // ignores a move.
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && !GDK_IS_WAYLAND_DISPLAY(display);
}

}  // namespace shell::gtk
