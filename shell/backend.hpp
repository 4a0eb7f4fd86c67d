// The narrow interface between the shell and its toolkit. The GTK backend is the program's one
// implementation; tests use a double.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/launch_activation.hpp"
#include "shell/menu.hpp"
#include "shell/window.hpp"

namespace shell {

struct SetZoom {
  double factor;
};
struct Reload {};
struct Navigate {
  std::string url;
};
struct Unminimize {};
struct Show {};
struct Focus {};
// The launcher's id or token for the focus requests that follow.
struct UseLaunchActivation {
  LaunchActivation activation;
};
using WindowRequest =
    std::variant<SetZoom, Reload, Navigate, Unminimize, Show, Focus, UseLaunchActivation>;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// A window reported maximised by a window manager that reports its tiles so as well: its size as
// shown now and the work area of the monitor it is on, in logical pixels.
struct MaximizedOrTile {
  int width = 0;
  int height = 0;
  Rect work_area;
};

// A window's place on screen in logical pixels, and its states.
struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;  // inner size
  int height = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  // Placed in a tile by the window manager, as it says.
  bool tiled = false;
  // Set for a maximised window where the window manager may mean a tile: a tiling Wayland
  // compositor reports every tile as maximised to GTK 3, which speaks the first xdg-shell version.
  std::optional<MaximizedOrTile> maximized_or_tile = std::nullopt;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Creates the event loop and the application object; fails off the main thread.
  virtual Result<> start(const ShellApp& app) = 0;
  virtual Result<> install_menu(const Menu& menu) = 0;
  // Runs the loop; `ready` runs once when it is ready. Returns when the loop has ended.
  virtual void run(std::function<void()> ready) = 0;
  virtual void quit() = 0;
  virtual bool on_main_thread() const = 0;
  // Thread-safe; tasks run on the main thread in the order posted.
  virtual void post(std::function<void()> task) = 0;

  // Creates the window hidden; show_created_window shows it when its settings say visible.
  virtual Result<> create_window(const WindowBuilder& builder, const std::string& start_url) = 0;
  virtual void show_created_window(const std::string& label) = 0;
  virtual std::vector<std::string> web_view_windows() const = 0;
  virtual Result<> window_request(const std::string& label, const WindowRequest& request) = 0;
  virtual std::string web_view_url(const std::string& label) const = 0;
  virtual std::optional<WindowGeometry> window_geometry(const std::string& label) const = 0;
  virtual void set_window_geometry(const std::string& label, const WindowGeometry& geometry,
                                   bool restore_position) = 0;
  virtual std::vector<Rect> monitor_areas() const = 0;
  // False where a window can neither learn nor choose its position (Wayland).
  virtual bool knows_window_positions() const = 0;
};

}  // namespace shell
