// The GTK backend's own types. Only shell/gtk/ sees this header.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/backend.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/page_close.hpp"

namespace shell::gtk {

class GtkBackend;

// One toplevel window with its web view. GTK owns the widgets; this keeps the handlers.
struct NativeWindow {
  GtkBackend* backend = nullptr;
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WindowBuilder builder;
  double zoom = 1.0;
  bool fullscreen = false;
  bool maximized = false;
  bool minimized = false;
  bool tiled = false;
  // Position and size while neither maximised, tiled nor full screen: what a restore comes back to.
  std::optional<GdkRectangle> normal;
  // Asking the page before the window closes, and the wait for its answer (0: none).
  PageClose page_close;
  guint page_wait = 0;
  std::vector<SignalConnection> connections;
};

class GtkBackend final : public Backend {
 public:
  Result<> start(const ShellApp& app) override;
  Result<> install_menu(const Menu& menu) override;
  void run(std::function<void()> ready) override;
  void quit() override;
  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  void post(std::function<void()> task) override;
  Result<> create_window(const WindowBuilder& builder, const std::string& start_url) override;
  void show_created_window(const std::string& label) override;
  std::vector<std::string> web_view_windows() const override;
  Result<> window_request(const std::string& label, const WindowRequest& request) override;
  std::string web_view_url(const std::string& label) const override;
  std::optional<WindowGeometry> window_geometry(const std::string& label) const override;
  void set_window_geometry(const std::string& label, const WindowGeometry& geometry,
                           bool restore_position) override;
  std::vector<Rect> monitor_areas() const override;
  bool knows_window_positions() const override;

  const ShellApp& app() const { return *app_; }
  GtkApplication* application() const { return application_.get(); }
  NativeWindow* find(const std::string& label) const;
  NativeWindow* find(WebKitWebView* view) const;
  NativeWindow* active_window() const;
  std::vector<NativeWindow*> open_windows() const;
  // The window is going: tell the extensions, forget it.
  void window_closing(NativeWindow& window);
  void window_destroyed(NativeWindow& window);
  void remember_url(NativeWindow& window);

 private:
  WebKitWebContext* web_context();
  void drain_queue();

  std::optional<ShellApp> app_;
  std::thread::id main_thread_ = std::this_thread::get_id();
  GObjectPtr<GtkApplication> application_;
  GObjectPtr<WebKitWebContext> web_context_;
  std::function<void()> ready_;
  std::map<std::string, std::unique_ptr<NativeWindow>> windows_;

  mutable std::mutex shared_mutex_;  // what other threads may read
  std::map<std::string, std::string> urls_;

  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool drain_scheduled_ = false;
};

// Pieces of the backend in their own files.
WebKitWebContext* make_web_context(const ShellApp& app);
WebKitWebView* make_web_view(NativeWindow& window, WebKitWebContext* context, const ShellApp& app);
void connect_downloads(GtkBackend& backend, WebKitWebContext* context);
Result<> install_menu_bar(GtkBackend& backend, const Menu& menu);
void watch_exit_signals(GtkBackend& backend);
GdkPixbuf* window_icon_pixbuf(const ShellApp& app);  // transfer full
// Geometry of a new window: its size, its minimum in the size hints, and the tracking of its
// states and of the size it comes back to.
void set_up_window_geometry(NativeWindow& window);
// Closing a window asks its page first: Close Window, Quit and the window manager's close come
// here. The window closes when its page agrees, or does not answer.
void watch_page_close(NativeWindow& window);
void request_window_close(NativeWindow& window);
void request_quit(GtkBackend& backend);        // every window, each as its page agrees
void forget_page_close(NativeWindow& window);  // the window is going

}  // namespace shell::gtk
