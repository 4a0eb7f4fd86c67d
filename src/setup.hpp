// The start-up hook: opens the main window on the app URL with its page globals and link rules.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace tamrok_desktop {

// The name of the configuration file, as start-up errors name it.
inline constexpr const char* CONFIG_FILE_NAME = "desktop.conf.json";

// What the page learns about the shell it runs in.
struct DeskInfo {
  std::string os;
  std::string version;
};

std::optional<std::string> json_string_entry(const nlohmann::json& value);
// The "schemes" of the "deep-link" extension's "desktop" configuration; empty when any level is
// missing or of another kind. Elements that are not strings are skipped.
std::vector<std::string> deep_link_schemes(const std::map<std::string, nlohmann::json>& plugins);
// The main window's initialisation script setting __TAMROK_SURFACE__ and __TAMROK_DESK__.
std::string page_globals_script(const DeskInfo& info);

shell::Result<> setup(const shell::ShellApp& app);

}  // namespace tamrok_desktop
