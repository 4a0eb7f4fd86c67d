#include "shell/gtk/gtk_backend.hpp"
#include "shell/shell_state.hpp"

namespace shell::gtk {

GdkPixbuf* window_icon_pixbuf(const ShellApp& app) {
  const auto& icon = app_context(app).default_window_icon;
  if (icon.rgba.size() != std::size_t{icon.width} * icon.height * 4 || icon.width == 0) {
    return nullptr;
  }
  // The bytes live in the program's constant data for the whole run.
  GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace shell::gtk
