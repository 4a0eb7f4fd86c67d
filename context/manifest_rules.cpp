/*
 * Generates permission manifests from command names and gathers every manifest into one map. For
 * each command, manifest_from_commands adds a rule "allow-<suffix>" that allows it and a rule
 * "deny-<suffix>" that denies it. The suffix is the command with each "_" written "-", so
 * "remove_at" gives "allow-remove-at" and "deny-remove-at".
 */
#include "context/manifest_rules.hpp"

#include <algorithm>

#include "context/access_tables.hpp"

namespace tamrok_desktop {

std::string rule_suffix(std::string_view command) {
  std::string suffix(command);
  std::ranges::replace(suffix, '_', '-');
  return suffix;
}

PluginPermissions manifest_from_commands(std::initializer_list<std::string_view> commands) {
  PluginPermissions manifest;
  for (auto command : commands) {
    PermissionRule allow;
    allow.identifier = "allow-" + rule_suffix(command);
    allow.allowed_commands = {std::string(command)};
    PermissionRule deny;
    deny.identifier = "deny-" + rule_suffix(command);
    deny.denied_commands = {std::string(command)};
    // emplace keeps the first rule of a name, so a command listed twice adds nothing the second
    // time.
    manifest.permissions.emplace(allow.identifier, std::move(allow));
    manifest.permissions.emplace(deny.identifier, std::move(deny));
  }
  return manifest;
}

PluginPermissions manifest_from_commands(std::initializer_list<std::string_view> commands,
                                         std::initializer_list<std::string_view> default_members) {
  auto manifest = manifest_from_commands(commands);
  manifest.default_group = PermissionGroup{"default", "", {}};
  // The members are copied as given and in order; nothing checks that they name a rule of this
  // manifest.
  for (auto member : default_members) manifest.default_group->permissions.emplace_back(member);
  return manifest;
}

// Each manifest is stored under its name; the core areas use "core:area" keys beside the umbrella
// "core".
std::map<std::string, PluginPermissions> build_manifests() {
  std::map<std::string, PluginPermissions> manifests;
  manifests.emplace("core", core_manifest());
  manifests.emplace("core:app", core_app_manifest());
  manifests.emplace("core:event", core_event_manifest());
  manifests.emplace("core:image", core_image_manifest());
  manifests.emplace("core:menu", core_menu_manifest());
  manifests.emplace("core:path", core_path_manifest());
  manifests.emplace("core:resources", core_resources_manifest());
  manifests.emplace("core:tray", core_tray_manifest());
  manifests.emplace("core:webview", core_webview_manifest());
  manifests.emplace("core:window", core_window_manifest());
  manifests.emplace("deep-link", deep_link_manifest());
  manifests.emplace("ocr", ocr_manifest());
  manifests.emplace("opener", opener_manifest());
  manifests.emplace("window-state", window_state_manifest());
  return manifests;
}

}  // namespace tamrok_desktop
