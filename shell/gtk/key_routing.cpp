// Key presses reach the page before the menu's shortcuts.
//
// GtkWindow's own key handler activates accelerators and mnemonics before the focus widget sees
// the key, so the menu would take Ctrl+Z, Ctrl+= and the rest from the page. Here a window hands
// each key press to its focus widget first. The web view takes every key at once (it sends it to
// the web process) and, when the page has neither cancelled the key nor done anything with it,
// emits a copy of the same event again (gtk_main_do_event), which on that second pass it leaves
// unhandled. Only then do the accelerators run, and the window's own key bindings after them. A
// key the page keeps or the engine uses (typing; copy, paste and select all in a text field)
// never comes back, so no key both edits in the page and runs a menu item. (The engine leaves
// Ctrl+Z and Ctrl+Shift+Z to the menu's Undo and Redo.) A page that has stopped answering
// (a script in an endless loop) would hold every key, Quit's among them, until it answers again;
// while the engine reports its web process unresponsive, GTK's own order stands.
#include "shell/gtk/key_routing.hpp"

#include <webkit2/webkit2.h>

namespace shell::gtk {

namespace {

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  auto* window = GTK_WINDOW(widget);
  // Anything else in focus keeps GTK's order.
  auto* view = gtk_window_get_focus(window);
  if (!WEBKIT_IS_WEB_VIEW(view)) return GDK_EVENT_PROPAGATE;
  if (!webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view))) {
    return GDK_EVENT_PROPAGATE;
  }
  if (gtk_window_propagate_key_event(window, event)) return GDK_EVENT_STOP;
  if (gtk_window_activate_key(window, event)) return GDK_EVENT_STOP;
  // What GtkWindow's handler would do last; it must not run itself, or it would send the key
  // to the page a second time.
  gtk_bindings_activate_event(G_OBJECT(window), event);
  return GDK_EVENT_STOP;
}

void on_window_added(GtkApplication*, GtkWindow* window, gpointer) {
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
}

}  // namespace

void route_keys_page_first(GtkApplication* application) {
  g_signal_connect(application, "window-added", G_CALLBACK(on_window_added), nullptr);
}

}  // namespace shell::gtk
