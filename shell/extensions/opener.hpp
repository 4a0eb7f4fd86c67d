// Link opening: hands URLs to the system's default handler.
#pragma once

#include <string>

#include "shell/plugin.hpp"

namespace shell {

// The extension's managed state: the program that opens a URL with the user's default handler.
struct Opener {
  std::string program = "xdg-open";
};

inline constexpr const char* OPEN_URL_COMMAND = "plugin:opener|open_url";

ShellPlugin opener_plugin();
// Starts the system's handler for `url` (xdg-open) detached; fails only when it cannot start.
// Looking it up before the extension is initialised is a programming error.
Result<> open_url_in_system(const ShellApp& app, const std::string& url);
// The page script that sends new-window link clicks (target "_blank", ctrl or shift) to the
// open_url command. With the command refused by the access table it cancels nothing, and the web
// view takes such a click as a new-window request.
std::string link_click_script(bool open_url_granted);

}  // namespace shell
