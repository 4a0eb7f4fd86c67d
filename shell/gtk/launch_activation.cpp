#include "shell/gtk/launch_activation.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace shell::gtk {

// Focus-stealing prevention (mutter, KWin, sway): the window manager lets a window come in front
// of the one the user is working in only when the request carries proof of a recent user action
// on the program's behalf. For a program just launched that is the launcher's startup id (X11,
// whose "_TIME" suffix gives the launch's X server time) or xdg-activation token (Wayland; see
// activation_for for where launchers put it). Once gtk_window_set_startup_id has it, GTK sends it
// with the window's next present and ends the launcher's startup notification. Without one GTK's
// own request stands, which the window manager may only flag; no timestamp is made up here.
void use_launch_activation(GtkWindow* window, const LaunchActivation& activation) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  DisplayKind kind = DisplayKind::other;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) kind = DisplayKind::x11;
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) kind = DisplayKind::wayland;
#endif
  std::string id(activation_for(activation, kind));
  if (id.empty()) return;
  gtk_window_set_startup_id(window, id.c_str());
}

}  // namespace shell::gtk
