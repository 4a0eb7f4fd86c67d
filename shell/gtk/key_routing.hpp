// Key presses go to the web view first; the menu's shortcuts get only what the page lets pass.
#pragma once

#include <gtk/gtk.h>

namespace shell::gtk {

// Every window the application gets from now on routes its key presses page first.
void route_keys_page_first(GtkApplication* application);

}  // namespace shell::gtk
