// Building a manifest from its command list: an allow- and a deny- rule per command.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "context/access.hpp"

namespace tamrok_desktop {

// The command name as it appears in rule identifiers: every "_" written "-".
std::string rule_suffix(std::string_view command);
// A manifest with both rules for each command and, when given, a default group of these members.
PluginPermissions manifest_from_commands(std::initializer_list<std::string_view> commands);
PluginPermissions manifest_from_commands(std::initializer_list<std::string_view> commands,
                                         std::initializer_list<std::string_view> default_members);

// The manifests, one function per file.
PluginPermissions core_manifest();
PluginPermissions deep_link_manifest();
PluginPermissions ocr_manifest();
PluginPermissions opener_manifest();
PluginPermissions window_state_manifest();
PluginPermissions core_app_manifest();
PluginPermissions core_event_manifest();
PluginPermissions core_image_manifest();
PluginPermissions core_menu_manifest();
PluginPermissions core_path_manifest();
PluginPermissions core_resources_manifest();
PluginPermissions core_tray_manifest();
PluginPermissions core_webview_manifest();
PluginPermissions core_window_manifest();

}  // namespace tamrok_desktop
