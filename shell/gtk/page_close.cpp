// Closing a window asks its page first, as a browser tab does (shell/page_close.hpp decides).
// The engine shows the page's leave-page question itself, as for a reload, inside the web view;
// it emits "close" on the view when the page agrees to go, at once when the page has nothing to
// ask, and after a short wait of its own when the page's process does not answer at all.
#include "shell/gtk/gtk_backend.hpp"

namespace shell::gtk {

namespace {

void apply(NativeWindow& window, PageCloseStep step);

void stop_wait(NativeWindow& window) {
  if (window.page_wait != 0) g_source_remove(std::exchange(window.page_wait, 0));
}

void start_wait(NativeWindow& window) {
  stop_wait(window);
  window.page_wait = g_timeout_add(
      static_cast<guint>(PAGE_ANSWER_TIME.count()),
      +[](gpointer data) -> gboolean {
        auto& self = *static_cast<NativeWindow*>(data);
        self.page_wait = 0;
        apply(self, wait_ended(self.page_close));
        return G_SOURCE_REMOVE;
      },
      &window);
}

// The page may be reporting from inside the engine: the window goes once that has returned.
void close_soon(NativeWindow& window) {
  auto* backend = window.backend;
  backend->post([backend, label = window.label] {
    auto* open = backend->find(label);
    if (open == nullptr || open->label.empty()) return;  // gone already (SIGTERM's quit)
    backend->window_closing(*open);
    gtk_widget_destroy(GTK_WIDGET(open->window));
  });
}

void apply(NativeWindow& window, PageCloseStep step) {
  switch (step.wait) {
    case PageWait::Keep:
      break;
    case PageWait::Start:
      start_wait(window);
      break;
    case PageWait::Stop:
      stop_wait(window);
      break;
  }
  switch (step.action) {
    case PageCloseAction::None:
      break;
    case PageCloseAction::AskPage:
      // Answers with "close" before returning when the page has nothing to ask.
      webkit_web_view_try_close(window.view);
      break;
    case PageCloseAction::Close:
      close_soon(window);
      break;
    case PageCloseAction::ShowQuestion:
      gtk_window_present(window.window);
      break;
  }
}

void on_close(WebKitWebView*, gpointer data) {
  auto& window = *static_cast<NativeWindow*>(data);
  apply(window, page_agreed(window.page_close));
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto& window = *static_cast<NativeWindow*>(data);
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    apply(window, question_shown(window.page_close));
  }
  return FALSE;  // the engine shows it
}

// The engine's question is a child widget of the view, and while it is up nothing else comes or
// goes there: a child leaving then is the question answered.
void on_child_removed(GtkContainer*, GtkWidget*, gpointer data) {
  auto& window = *static_cast<NativeWindow*>(data);
  apply(window, question_closed(window.page_close));
}

void on_responsive_changed(GObject*, GParamSpec*, gpointer data) {
  auto& window = *static_cast<NativeWindow*>(data);
  if (window.view && !webkit_web_view_get_is_web_process_responsive(window.view)) {
    apply(window, page_unresponsive(window.page_close));
  }
}

}  // namespace

void watch_page_close(NativeWindow& window) {
  auto* view = window.view;
  window.connections.push_back(connect(view, "close", on_close, &window));
  window.connections.push_back(connect(view, "script-dialog", on_script_dialog, &window));
  window.connections.push_back(connect(view, "remove", on_child_removed, &window));
  window.connections.push_back(
      connect(view, "notify::is-web-process-responsive", on_responsive_changed, &window));
}

void request_window_close(NativeWindow& window) {
  if (window.view == nullptr) return;
  apply(window, close_requested(window.page_close,
                                webkit_web_view_get_is_web_process_responsive(window.view)));
}

void request_quit(GtkBackend& backend) {
  auto windows = backend.open_windows();
  if (windows.empty()) return backend.quit();
  // Closing the last window ends the program.
  for (auto* window : windows) request_window_close(*window);
}

void forget_page_close(NativeWindow& window) {
  stop_wait(window);
  window.page_close = {};
}

}  // namespace shell::gtk
