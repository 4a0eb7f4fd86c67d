// The GTK and WebKitGTK backend of the shell.
#pragma once

#include <memory>

#include "shell/backend.hpp"

namespace shell::gtk {

std::unique_ptr<Backend> make_gtk_backend();

}  // namespace shell::gtk
