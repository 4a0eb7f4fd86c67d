/*
 * Brings the first web-view window forward, handing it a later launch's activation first; a second
 * launch does nothing more than this. The map's first entry is the window chosen, and each step's
 * result is dropped, so one failing step does not stop the next.
 */
#include "src/focus.hpp"

namespace tamrok_desktop {

std::optional<shell::ShellWindow> focus_main_window(const shell::ShellApp& app,
                                                    shell::LaunchActivation activation) {
  auto windows = shell::list_web_view_windows(app);
  if (windows.empty()) return std::nullopt;
  shell::ShellWindow window = windows.begin()->second;
  if (!activation.empty()) {
    [[maybe_unused]] auto used = shell::use_launch_activation(window, std::move(activation));
  }
  [[maybe_unused]] auto unminimized = shell::unminimize_window(window);
  [[maybe_unused]] auto shown = shell::show_window(window);
  [[maybe_unused]] auto focused = shell::focus_window(window);
  return window;
}

void on_second_instance(const shell::ShellApp& app, std::vector<std::string>, std::string,
                        shell::LaunchActivation activation) {
  focus_main_window(app, std::move(activation));
}

}  // namespace tamrok_desktop
