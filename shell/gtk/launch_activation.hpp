// Handing a later launch's startup id or activation token to GTK.
#pragma once

#include <gtk/gtk.h>

#include "shell/launch_activation.hpp"

namespace shell::gtk {

// Gives GTK the part of `activation` that fits the display (X11: the startup id, Wayland: the
// activation token) for the window's next focus request. Nothing when the launcher gave none.
void use_launch_activation(GtkWindow* window, const LaunchActivation& activation);

}  // namespace shell::gtk
