// The umbrella manifest "core" and the manifests of the registered extensions.
#include "context/manifest_rules.hpp"

namespace tamrok_desktop {

// No commands of its own: its default group is made of the core areas' default groups, named in
// the three-part "core:area:default" form.
PluginPermissions core_manifest() {
  return manifest_from_commands(
      {}, {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
           "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
           "core:tray:default"});
}

PluginPermissions deep_link_manifest() {
  return manifest_from_commands({"get_current", "is_registered", "register", "unregister"},
                                {"allow-get-current"});
}

PluginPermissions ocr_manifest() {
  // No default group is given, so "recognize" is allowed only where "allow-recognize" is granted.
  return manifest_from_commands({"recognize"});
}

PluginPermissions opener_manifest() {
  auto manifest =
      manifest_from_commands({"open_path", "open_url", "reveal_item_in_dir"},
                             {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"});
  // A rule with no commands, only a URL scope. Its name does not clash with the generated
  // allow-open-url and allow-reveal-item-in-dir, and the default group refers to it.
  PermissionRule default_urls;
  default_urls.identifier = "allow-default-urls";
  default_urls.scope_allow = std::vector<Json>{
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  manifest.permissions.emplace(default_urls.identifier, std::move(default_urls));
  return manifest;
}

PluginPermissions window_state_manifest() {
  return manifest_from_commands(
      {"filename", "restore_state", "save_window_state"},
      {"allow-filename", "allow-restore-state", "allow-save-window-state"});
}

}  // namespace tamrok_desktop
