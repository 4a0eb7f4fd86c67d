/*
 * Turns window settings into a WindowBuilder, which the setters below fill with scripts and
 * handlers, and builds the window from it through the app state's backend. The start page is first
 * resolved against the configured app URL. After that a window is reached only by its label:
 * ShellWindow holds the app and the label, and each request goes through request(), which runs it
 * on the main thread or posts it there.
 */
#include "shell/window.hpp"

#include <boost/url/parse.hpp>

#include "shell/shell_state.hpp"
#include "shell/url.hpp"

namespace shell {

Result<WindowBuilder> window_builder_from_settings(const ShellApp&,
                                                   const WindowSettings& settings) {
  // The label is the window's only key for the backend, for requests and for
  // list_web_view_windows, so an empty one is refused; the app argument is not used.
  if (settings.label.empty()) return fail("a window needs a label");
  WindowBuilder builder;
  builder.settings = settings;
  return builder;
}

void add_initialization_script(WindowBuilder& builder, std::string script) {
  builder.top_frame_scripts.push_back(std::move(script));
}
void set_navigation_handler(WindowBuilder& builder, NavigationHandler handler) {
  builder.on_navigation = std::move(handler);
}
void set_new_window_handler(WindowBuilder& builder, NewWindowHandler handler) {
  builder.on_new_window = std::move(handler);
}
void set_download_handler(WindowBuilder& builder, DownloadHandler handler) {
  builder.on_download = std::move(handler);
}

namespace {

// The start page: "index.html" is the app URL itself; another relative page is resolved against
// it; an absolute URL stands as it is.
Result<std::string> start_url(const AppConfig& config, const std::string& page) {
  // Anything that parses with a scheme is taken as it stands, so such a page never depends on the
  // app URL.
  if (auto absolute = boost::urls::parse_absolute_uri(page)) return std::string(absolute->buffer());
  // A relative page needs the app URL, which is only present when frontend_dist holds the URL
  // alternative.
  const auto* app_url =
      config.frontend_dist ? std::get_if<boost::urls::url>(&*config.frontend_dist) : nullptr;
  if (app_url == nullptr) return fail("the window's start page needs the app URL");
  if (page == "index.html") return std::string(app_url->buffer());
  auto resolved = url_join(*app_url, page);
  if (!resolved) return fail("invalid start page \"" + page + "\"");
  return std::string(resolved->buffer());
}

Result<> request(const ShellWindow& window, WindowRequest request) {
  auto& backend = *window.app().state().backend;
  if (backend.on_main_thread()) return backend.window_request(window.label(), request);
  // The label is copied and the request moved into the task, while the backend is captured by
  // reference and must still exist when the task runs. The task's result is dropped, so a failure
  // there never reaches the caller.
  backend.post([&backend, label = window.label(), request = std::move(request)] {
    [[maybe_unused]] auto ignored = backend.window_request(label, request);
  });
  return {};
}

}  // namespace

Result<ShellWindow> build_window(const ShellApp& app, WindowBuilder builder) {
  auto& state = app.state();
  // Unlike the requests, building does not post itself elsewhere; it fails off the main thread.
  if (!state.backend->on_main_thread()) return fail("windows are built on the main thread");
  auto url = start_url(state.context.config, builder.settings.url);
  if (!url) return std::unexpected(url.error());
  std::string label = builder.settings.label;
  if (auto made = state.backend->create_window(builder, *url); !made) {
    return std::unexpected(made.error());
  }
  // Listeners learn of the window before the backend shows it.
  notify_window_created(app, label);
  state.backend->show_created_window(label);
  return ShellWindow(app, label);
}

std::map<std::string, ShellWindow> list_web_view_windows(const ShellApp& app) {
  std::map<std::string, ShellWindow> windows;
  for (auto& label : app.state().backend->web_view_windows()) {
    windows.emplace(label, ShellWindow(app, label));
  }
  return windows;
}

Result<> set_web_view_zoom(const ShellWindow& window, double factor) {
  return request(window, SetZoom{factor});
}
Result<> reload_web_view(const ShellWindow& window) {
  return request(window, Reload{});
}
Result<> navigate_web_view(const ShellWindow& window, const boost::urls::url& target) {
  return request(window, Navigate{std::string(target.buffer())});
}
Result<> unminimize_window(const ShellWindow& window) {
  return request(window, Unminimize{});
}
Result<> show_window(const ShellWindow& window) {
  return request(window, Show{});
}
Result<> focus_window(const ShellWindow& window) {
  return request(window, Focus{});
}
Result<> use_launch_activation(const ShellWindow& window, LaunchActivation activation) {
  return request(window, UseLaunchActivation{std::move(activation)});
}

// Read straight from the backend, without request()'s main-thread routing.
std::string web_view_url(const ShellWindow& window) {
  return window.app().state().backend->web_view_url(window.label());
}

}  // namespace shell
