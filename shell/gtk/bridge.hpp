// The native side of the command bridge on WebKitGTK.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/app.hpp"

namespace shell::gtk {

// Once per web context, before any web view loads.
void register_bridge_scheme(WebKitWebContext* context, const ShellApp& app);
// For each web view, with the label of its window.
void attach_bridge(WebKitWebView* view, WebKitUserContentManager* content, const ShellApp& app,
                   const std::string& window_label);

}  // namespace shell::gtk
