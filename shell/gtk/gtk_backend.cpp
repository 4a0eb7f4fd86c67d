#include "shell/gtk/gtk_backend.hpp"

#include "shell/gtk/backend.hpp"
#include "shell/gtk/launch_activation.hpp"
#include "shell/shell_state.hpp"

namespace shell::gtk {

std::unique_ptr<Backend> make_gtk_backend() {
  return std::make_unique<GtkBackend>();
}

Result<> GtkBackend::start(const ShellApp& app) {
  if (!on_main_thread()) return fail("the event loop must be created on the main thread");
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  app_ = app;
  g_set_application_name(app_context(app).package.name.c_str());
  application_ = GObjectPtr<GtkApplication>::adopt(
      gtk_application_new(app_config(app).identifier.c_str(), G_APPLICATION_NON_UNIQUE));
  if (!application_) return fail("cannot create the application object");
  GError* error = nullptr;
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
  activated.disconnect();
  windows_.clear();
}

void GtkBackend::quit() {
  // Each window is closed as the user would close it, so the extensions see it go; the loop
  // then ends with the last one.
  std::vector<NativeWindow*> open;
  for (auto& [label, window] : windows_) {
    if (!window->label.empty()) open.push_back(window.get());
  }
  for (auto* window : open) {
    window_closing(*window);
    gtk_widget_destroy(GTK_WIDGET(window->window));
  }
  g_application_quit(G_APPLICATION(application_.get()));
}

void GtkBackend::post(std::function<void()> task) {
  std::lock_guard lock(queue_mutex_);
  queue_.push_back(std::move(task));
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
  return windows_.empty() ? nullptr : windows_.begin()->second.get();
}

Result<> GtkBackend::create_window(const WindowBuilder& builder, const std::string& start_url) {
  const auto& settings = builder.settings;
  if (windows_.contains(settings.label)) {
    return fail("a window labelled \"" + settings.label + "\" already exists");
  }
  auto native = std::make_unique<NativeWindow>();
  auto& window = *native;
  window.backend = this;
  window.label = settings.label;
  window.builder = builder;
  window.window = GTK_WINDOW(gtk_application_window_new(application_.get()));
  gtk_window_set_title(window.window, settings.title.c_str());
  gtk_window_set_default_size(window.window, static_cast<int>(settings.inner_size.width),
                              static_cast<int>(settings.inner_size.height));
  gtk_window_set_resizable(window.window, settings.resizable);
  gtk_window_set_decorated(window.window, settings.decorations);
  gtk_window_set_deletable(window.window, settings.closable);
  gtk_window_set_accept_focus(window.window, settings.focus);
  if (auto icon = GObjectPtr<GdkPixbuf>::adopt(window_icon_pixbuf(*app_))) {
    gtk_window_set_icon(window.window, icon.get());
  }
  window.view = make_web_view(window, web_context(), *app_);
  if (settings.min_inner_size) {
    gtk_widget_set_size_request(GTK_WIDGET(window.view),
                                static_cast<int>(settings.min_inner_size->width),
                                static_cast<int>(settings.min_inner_size->height));
  }
  gtk_container_add(GTK_CONTAINER(window.window), GTK_WIDGET(window.view));
  gtk_widget_show(GTK_WIDGET(window.view));

  window.connections.push_back(connect(
      window.window, "window-state-event",
      +[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
        auto& self = *static_cast<NativeWindow*>(data);
        self.fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
        self.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
        self.minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
        return FALSE;
      },
      &window));
  window.connections.push_back(connect(
      window.window, "configure-event",
      +[](GtkWidget* widget, GdkEventConfigure*, gpointer data) -> gboolean {
        auto& self = *static_cast<NativeWindow*>(data);
        if (!self.maximized && !self.fullscreen) {
          GdkRectangle normal{};
          gtk_window_get_position(GTK_WINDOW(widget), &normal.x, &normal.y);
          gtk_window_get_size(GTK_WINDOW(widget), &normal.width, &normal.height);
          self.normal = normal;
        }
        return FALSE;
      },
      &window));
  window.connections.push_back(connect(
      window.window, "delete-event",
      +[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        auto& self = *static_cast<NativeWindow*>(data);
        self.backend->window_closing(self);
        return FALSE;
      },
      &window));
  window.connections.push_back(connect(
      window.window, "destroy",
      +[](GtkWidget*, gpointer data) {
        auto& self = *static_cast<NativeWindow*>(data);
        self.backend->window_destroyed(self);
      },
      &window));

  if (settings.maximized) gtk_window_maximize(window.window);
  if (settings.fullscreen) gtk_window_fullscreen(window.window);
  if (settings.center) gtk_window_set_position(window.window, GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(window.window, settings.always_on_top);

  auto label = settings.label;
  windows_.emplace(label, std::move(native));
  {
    std::lock_guard lock(shared_mutex_);
    urls_[label] = "";
  }
  webkit_web_view_load_uri(window.view, start_url.c_str());
  return {};
}

void GtkBackend::show_created_window(const std::string& label) {
  auto* window = find(label);
  if (window && window->builder.settings.visible) gtk_widget_show(GTK_WIDGET(window->window));
}

void GtkBackend::window_closing(NativeWindow& window) {
  if (window.label.empty()) return;
  notify_window_closing(*app_, window.label);
}

void GtkBackend::window_destroyed(NativeWindow& window) {
  auto label = window.label;
  {
    std::lock_guard lock(shared_mutex_);
    urls_.erase(label);
  }
  window.connections.clear();
  // Drop the record after this signal has returned; GTK still holds the widget here.
  post([this, label] { windows_.erase(label); });
  window.label.clear();
  window.view = nullptr;
}

void GtkBackend::remember_url(NativeWindow& window) {
  const char* uri = window.view ? webkit_web_view_get_uri(window.view) : nullptr;
  std::lock_guard lock(shared_mutex_);
  if (urls_.contains(window.label)) urls_[window.label] = uri ? uri : "";
}

std::vector<std::string> GtkBackend::web_view_windows() const {
  std::lock_guard lock(shared_mutex_);
  std::vector<std::string> labels;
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
  if (window == nullptr || window->view == nullptr) return fail("the window is closed");
  return std::visit(
      [&](auto& r) -> Result<> {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, SetZoom>) {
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

std::optional<WindowGeometry> GtkBackend::window_geometry(const std::string& label) const {
  auto* window = find(label);
  if (window == nullptr) return std::nullopt;
  WindowGeometry geometry;
  if ((window->maximized || window->fullscreen) && window->normal) {
    geometry.x = window->normal->x;
    geometry.y = window->normal->y;
    geometry.width = window->normal->width;
    geometry.height = window->normal->height;
  } else {
    gtk_window_get_position(window->window, &geometry.x, &geometry.y);
    gtk_window_get_size(window->window, &geometry.width, &geometry.height);
  }
  geometry.maximized = window->maximized;
  geometry.fullscreen = window->fullscreen;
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

WebKitWebContext* GtkBackend::web_context() {
  if (!web_context_) {
    web_context_ = GObjectPtr<WebKitWebContext>::adopt(make_web_context(*app_));
    connect_downloads(*this, web_context_.get());
  }
  return web_context_.get();
}

}  // namespace shell::gtk
