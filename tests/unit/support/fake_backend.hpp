// A test double of the shell's toolkit backend: windows are records, requests are logged, posted
// tasks run when the test says so. Lets unit tests run the product's code through the real shell
// layer without a display.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/backend.hpp"
#include "shell/builder.hpp"
#include "shell/shell_state.hpp"

namespace testing_support {

struct FakeWindow {
  shell::WindowBuilder builder;
  std::string start_url;
  std::string current_url;
  bool shown = false;
  shell::WindowGeometry geometry;
};

class FakeBackend : public shell::Backend {
 public:
  // Everything the product asked of the toolkit, in order: "zoom main 1.5", "reload main",
  // "navigate main URL", "unminimize main", "show main", "focus main",
  // "activation main startup-id=ID token=TOKEN", "create main URL", ...
  std::vector<std::string> log;
  std::map<std::string, FakeWindow> windows;
  std::optional<shell::Menu> installed_menu;
  std::set<std::string> failing_windows;  // window requests to these labels fail
  bool fail_start = false;
  bool fail_create = false;
  std::vector<shell::Rect> monitors{{0, 0, 1920, 1080}};
  std::thread::id main_thread = std::this_thread::get_id();

  shell::Result<> start(const shell::ShellApp& app) override;
  shell::Result<> install_menu(const shell::Menu& menu) override;
  void run(std::function<void()> ready) override;
  void quit() override { quit_requested = true; }
  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread; }
  void post(std::function<void()> task) override;
  shell::Result<> create_window(const shell::WindowBuilder& builder,
                                const std::string& start_url) override;
  void show_created_window(const std::string& label) override;
  std::vector<std::string> web_view_windows() const override;
  shell::Result<> window_request(const std::string& label,
                                 const shell::WindowRequest& request) override;
  std::string web_view_url(const std::string& label) const override;
  std::optional<shell::WindowGeometry> window_geometry(const std::string& label) const override;
  void set_window_geometry(const std::string& label, const shell::WindowGeometry& geometry,
                           bool restore_position) override;
  std::vector<shell::Rect> monitor_areas() const override { return monitors; }
  bool knows_window_positions() const override { return positions_known; }
  bool positions_known = true;

  // Runs the tasks posted so far (and any they post), on the calling thread.
  void run_posted();
  std::size_t posted_count() const;
  bool quit_requested = false;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> posted_;
};

// An application on a FakeBackend, ready for product code: the context is the compiled-in one
// (with the unit-test app URL, https://app.example.test/), nothing is running.
struct FakeApp {
  FakeBackend* backend;  // owned by the application's state
  shell::ShellApp app;
};
FakeApp make_fake_app(tamrok_desktop::AppContext context);
FakeApp make_fake_app();

}  // namespace testing_support
