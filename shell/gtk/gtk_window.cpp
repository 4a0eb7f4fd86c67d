// Creating a window with its web view from its settings, and its end.
#include "shell/gtk/gtk_backend.hpp"
#include "shell/shell_state.hpp"

namespace shell::gtk {

Result<> GtkBackend::create_window(const WindowBuilder& builder, const std::string& start_url) {
  const auto& settings = builder.settings;
  if (windows_.contains(settings.label)) {
    // Labels are unique keys; a second window with the same label is refused.
    return fail("a window labelled \"" + settings.label + "\" already exists");
  }
  auto native = std::make_unique<NativeWindow>();
  auto& window = *native;
  window.backend = this;
  window.label = settings.label;
  window.builder = builder;
  // A window made this way belongs to the application, which keeps running while it exists.
  window.window = GTK_WINDOW(gtk_application_window_new(application_.get()));
  gtk_window_set_title(window.window, settings.title.c_str());
  gtk_window_set_resizable(window.window, settings.resizable);
  gtk_window_set_decorated(window.window, settings.decorations);
  gtk_window_set_deletable(window.window, settings.closable);
  gtk_window_set_accept_focus(window.window, settings.focus);
  // The local reference is dropped at the end of the if; the window takes its own.
  if (auto icon = GObjectPtr<GdkPixbuf>::adopt(window_icon_pixbuf(*app_))) {
    gtk_window_set_icon(window.window, icon.get());
  }
  window.view = make_web_view(window, web_context(), *app_);
  gtk_container_add(GTK_CONTAINER(window.window), GTK_WIDGET(window.view));
  gtk_widget_show(GTK_WIDGET(window.view));
  set_up_window_geometry(window);
  watch_page_close(window);

  window.connections.push_back(connect(
      window.window, "delete-event",
      +[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        // The window manager's close asks the page first, as Close Window does.
        request_window_close(*static_cast<NativeWindow*>(data));
        // TRUE stops GTK from destroying the window; it is destroyed only once the page agrees.
        return TRUE;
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
  // The window is registered before its page starts loading, so lookups by view, such as a
  // download's, find it.
  windows_.emplace(label, std::move(native));
  {
    std::lock_guard lock(shared_mutex_);
    // The entry makes the window appear in web_view_windows and lets remember_url update it.
    urls_[label] = "";
  }
  webkit_web_view_load_uri(window.view, start_url.c_str());
  return {};
}

void GtkBackend::show_created_window(const std::string& label) {
  auto* window = find(label);
  // Shown only if visible, which set_window_geometry may have changed since creation.
  if (window && window->builder.settings.visible) gtk_widget_show(GTK_WIDGET(window->window));
}

std::vector<NativeWindow*> GtkBackend::open_windows() const {
  std::vector<NativeWindow*> open;
  for (auto& [label, window] : windows_) {
    if (!window->label.empty()) open.push_back(window.get());
  }
  return open;
}

void GtkBackend::window_closing(NativeWindow& window) {
  // An empty label means already destroyed, so the extensions hear of each close at most once.
  if (window.label.empty()) return;
  notify_window_closing(*app_, window.label);
}

void GtkBackend::window_destroyed(NativeWindow& window) {
  auto label = window.label;
  {
    std::lock_guard lock(shared_mutex_);
    urls_.erase(label);
  }
  forget_page_close(window);
  window.connections.clear();
  // Drop the record after this signal has returned; GTK still holds the widget here.
  post([this, label] { windows_.erase(label); });
  // With the label empty, open_windows, quit and window_closing all skip the record until it is
  // erased.
  window.label.clear();
  window.view = nullptr;
}

}  // namespace shell::gtk
