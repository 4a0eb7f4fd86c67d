// What the entry function hands to the window shell before the application context.
#pragma once

#include "shell/builder.hpp"

namespace tamrok_desktop {

// A builder with the five extensions in their order (single instance, ocr, opener, window
// state, deep links), then the menu builder, the menu-event handler and the start-up hook.
shell::AppBuilder assemble_app();

}  // namespace tamrok_desktop
