/*
 * Runs the shell on GTK: start names the program, opens the display and registers a
 * GtkApplication; run enters its loop and calls the start-up hook on the first activation; quit
 * closes every window and ends the loop. Windows live in a map keyed by label that only the main
 * thread touches, while a second map of labels to URLs, under its own mutex, is what other threads
 * read. post lets any thread queue work, which runs later in one batch on the main loop. The web
 * context is made on first use, and download handling is attached to it then.
 */
#include "shell/gtk/gtk_backend.hpp"

#include "shell/gtk/backend.hpp"
#include "shell/gtk/launch_activation.hpp"
#include "shell/shell_state.hpp"

namespace shell::gtk {

std::unique_ptr<Backend> make_gtk_backend() {
  return std::make_unique<GtkBackend>();
}

Result<> GtkBackend::start(const ShellApp& app) {
  // main_thread_ is taken when the backend is constructed, so it must be constructed on the thread
  // that later calls start.
  if (!on_main_thread()) return fail("the event loop must be created on the main thread");
  // Docks and task switchers match a window to its desktop entry, named after the application
  // id, by the window's WM_CLASS (X11) or app id (Wayland): GTK takes both from these names.
  const auto& id = app_config(app).identifier;
  g_set_prgname(id.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  gdk_set_program_class(id.c_str());
  // app() and web_context() dereference this, so they need start to have got this far.
  app_ = app;
  g_set_application_name(app_context(app).package.name.c_str());
  application_ =
      GObjectPtr<GtkApplication>::adopt(gtk_application_new(id.c_str(), G_APPLICATION_NON_UNIQUE));
  if (!application_) return fail("cannot create the application object");
  GError* error = nullptr;
  // Registering here, not inside run, lets a failure come back as this Result.
  if (!g_application_register(G_APPLICATION(application_.get()), nullptr, &error)) {
    std::string text = error ? error->message : "cannot register the application";
    g_clear_error(&error);
    return fail(text);
  }
  return {};
}

Result<> GtkBackend::install_menu(const Menu& menu) {
  return install_menu_bar(*this, menu);
}

void GtkBackend::run(std::function<void()> ready) {
  ready_ = std::move(ready);
  watch_exit_signals(*this);
  auto on_activate = +[](GApplication*, gpointer data) {
    auto& self = *static_cast<GtkBackend*>(data);
    // exchange empties ready_, so the hook runs on the first activation only; any later one does
    // nothing.
    if (auto ready = std::exchange(self.ready_, nullptr)) {
      // Held while the start-up hook runs, so the loop does not end before a window exists.
      g_application_hold(G_APPLICATION(self.application_.get()));
      ready();
      g_application_release(G_APPLICATION(self.application_.get()));
    }
  };
  auto activated = connect(application_.get(), "activate", on_activate, this);
  // No arguments: the program has no options, and links given to it are the extensions' business.
  g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
  // The connection passes `this`, so it is dropped once the loop has returned.
  activated.disconnect();
  windows_.clear();
}

void GtkBackend::quit() {
  // Each window is closed as the user would close it, so the extensions see it go; the loop
  // then ends with the last one.
  std::vector<NativeWindow*> open;
  for (auto& [label, window] : windows_) {
    // A window with an empty label is already destroyed and only waits for its posted erase.
    if (!window->label.empty()) open.push_back(window.get());
  }
  for (auto* window : open) {
    window_closing(*window);
    gtk_widget_destroy(GTK_WIDGET(window->window));
  }
  // Ends the loop even if a window is still open.
  g_application_quit(G_APPLICATION(application_.get()));
}

void GtkBackend::post(std::function<void()> task) {
  std::lock_guard lock(queue_mutex_);
  queue_.push_back(std::move(task));
  // At most one idle source is pending: three posts before the loop runs give one callback that
  // runs all three tasks.
  if (drain_scheduled_) return;
  drain_scheduled_ = true;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        static_cast<GtkBackend*>(data)->drain_queue();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void GtkBackend::drain_queue() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(queue_mutex_);
    // Tasks run outside the lock, so a task may post again; since the flag is reset here, such a
    // task lands in the fresh queue and schedules a new drain.
    tasks.swap(queue_);
    drain_scheduled_ = false;
  }
  for (auto& task : tasks) task();
}

NativeWindow* GtkBackend::find(const std::string& label) const {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

NativeWindow* GtkBackend::find(WebKitWebView* view) const {
  for (auto& [label, window] : windows_) {
    if (window->view == view) return window.get();
  }
  return nullptr;
}

NativeWindow* GtkBackend::active_window() const {
  GtkWindow* active =
      application_ ? gtk_application_get_active_window(application_.get()) : nullptr;
  for (auto& [label, window] : windows_) {
    if (window->window == active) return window.get();
  }
  // No active window known: the first window in label order.
  return windows_.empty() ? nullptr : windows_.begin()->second.get();
}

void GtkBackend::remember_url(NativeWindow& window) {
  const char* uri = window.view ? webkit_web_view_get_uri(window.view) : nullptr;
  std::lock_guard lock(shared_mutex_);
  // Updates only labels still present, so a destroyed window, already erased from urls_, is not
  // added back. A view with no URI is stored as "".
  if (urls_.contains(window.label)) urls_[window.label] = uri ? uri : "";
}

std::vector<std::string> GtkBackend::web_view_windows() const {
  std::lock_guard lock(shared_mutex_);
  std::vector<std::string> labels;
  // Readable from any thread; labels come in sorted order because urls_ is a std::map.
  for (auto& [label, url] : urls_) labels.push_back(label);
  return labels;
}

std::string GtkBackend::web_view_url(const std::string& label) const {
  std::lock_guard lock(shared_mutex_);
  auto found = urls_.find(label);
  return found == urls_.end() ? std::string() : found->second;
}

Result<> GtkBackend::window_request(const std::string& label, const WindowRequest& request) {
  auto* window = find(label);
  // view is null once the window has been destroyed.
  if (window == nullptr || window->view == nullptr) return fail("the window is closed");
  return std::visit(
      [&](auto& r) -> Result<> {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, SetZoom>) {
          // Written as !(factor > 0) so NaN is refused as well as zero and negatives.
          if (!(r.factor > 0)) return fail("invalid zoom factor");
          window->zoom = r.factor;
          webkit_web_view_set_zoom_level(window->view, r.factor);
        } else if constexpr (std::is_same_v<R, Reload>) {
          webkit_web_view_reload(window->view);
        } else if constexpr (std::is_same_v<R, Navigate>) {
          webkit_web_view_load_uri(window->view, r.url.c_str());
        } else if constexpr (std::is_same_v<R, Unminimize>) {
          gtk_window_deiconify(window->window);
        } else if constexpr (std::is_same_v<R, Show>) {
          gtk_widget_show(GTK_WIDGET(window->window));
        } else if constexpr (std::is_same_v<R, Focus>) {
          gtk_window_present(window->window);
        } else if constexpr (std::is_same_v<R, UseLaunchActivation>) {
          use_launch_activation(window->window, r.activation);
        }
        return {};
      },
      request);
}

WebKitWebContext* GtkBackend::web_context() {
  if (!web_context_) {
    // The context is adopted, and downloads are attached once per context.
    web_context_ = GObjectPtr<WebKitWebContext>::adopt(make_web_context(*app_));
    connect_downloads(*this, web_context_.get());
  }
  return web_context_.get();
}

}  // namespace shell::gtk
