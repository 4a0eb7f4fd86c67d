// Windows with a web view: building one from its settings, and the requests product code sends.
#pragma once

#include <boost/url/url.hpp>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/app.hpp"
#include "shell/launch_activation.hpp"

namespace shell {

// --- handlers a window's web view asks ------------------------------------------------------

using NavigationHandler = std::function<bool(const boost::urls::url& target)>;

struct WindowFeatures {
  std::optional<double> x, y, width, height;
};
enum class NewWindowResponse { Allow, Deny };
using NewWindowHandler =
    std::function<NewWindowResponse(const boost::urls::url& target, const WindowFeatures&)>;

struct DownloadRequested {
  boost::urls::url url;
  std::filesystem::path& destination;  // the proposed path; a handler may change it
};
struct DownloadFinished {
  boost::urls::url url;
  std::optional<std::filesystem::path> path;
  bool success = false;
};
using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;
using DownloadHandler = std::function<bool(const DownloadEvent&)>;

// --- building a window ----------------------------------------------------------------------

struct WindowBuilder {
  WindowSettings settings;
  std::vector<std::string> top_frame_scripts;
  NavigationHandler on_navigation;
  NewWindowHandler on_new_window;
  DownloadHandler on_download;
};

Result<WindowBuilder> window_builder_from_settings(const ShellApp& app,
                                                   const WindowSettings& settings);
void add_initialization_script(WindowBuilder& builder, std::string script);
void set_navigation_handler(WindowBuilder& builder, NavigationHandler handler);
void set_new_window_handler(WindowBuilder& builder, NewWindowHandler handler);
void set_download_handler(WindowBuilder& builder, DownloadHandler handler);

class ShellWindow {
 public:
  ShellWindow(ShellApp app, std::string label) : app_(std::move(app)), label_(std::move(label)) {}
  const ShellApp& app() const { return app_; }
  const std::string& label() const { return label_; }

 private:
  ShellApp app_;
  std::string label_;
};

// Builds the window, shows it as its settings say and starts loading its start page.
Result<ShellWindow> build_window(const ShellApp& app, WindowBuilder builder);

// Every window that has a web view, keyed by label.
std::map<std::string, ShellWindow> list_web_view_windows(const ShellApp& app);

// Window requests run on the main thread: at once there, else posted in order (and then answer
// success without waiting).
Result<> set_web_view_zoom(const ShellWindow& window, double factor);
Result<> reload_web_view(const ShellWindow& window);
Result<> navigate_web_view(const ShellWindow& window, const boost::urls::url& target);
Result<> unminimize_window(const ShellWindow& window);
Result<> show_window(const ShellWindow& window);
Result<> focus_window(const ShellWindow& window);
// Hands a later launch's id or token to the toolkit for the window's next unminimise and focus, so
// that the window manager lets the window come forward as for a program just launched.
Result<> use_launch_activation(const ShellWindow& window, LaunchActivation activation);

// The page a window's web view shows now ("" before its first load).
std::string web_view_url(const ShellWindow& window);

}  // namespace shell
