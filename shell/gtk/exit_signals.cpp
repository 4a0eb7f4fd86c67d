// SIGTERM and SIGINT end the program at once: the session is going, so no page is asked (as
// Quit asks it), and the extensions' exit work runs.
#include <glib-unix.h>

#include <csignal>

#include "shell/gtk/gtk_backend.hpp"

namespace shell::gtk {

void watch_exit_signals(GtkBackend& backend) {
  for (int signal : {SIGTERM, SIGINT}) {
    g_unix_signal_add(
        signal,
        +[](gpointer data) -> gboolean {
          static_cast<GtkBackend*>(data)->quit();
          return G_SOURCE_CONTINUE;
        },
        &backend);
  }
}

}  // namespace shell::gtk
