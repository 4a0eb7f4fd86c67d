// The manifests of the window shell's core areas, apart from "core:window".
#include "context/manifest_rules.hpp"

namespace tamrok_desktop {

// Fifteen commands; the default group allows the eight that report the app's name, version,
// identifier, bundle type and shell version or that manage listeners. Hiding and showing the app,
// the theme, the dock, the data stores and the default window icon are outside the group, and each
// needs its own allow- rule granted.
PluginPermissions core_app_manifest() {
  return manifest_from_commands(
      {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
       "identifier", "name", "register_listener", "remove_data_store", "remove_listener",
       "set_app_theme", "set_dock_visibility", "shell_version", "supports_multiple_windows",
       "version"},
      {"allow-version", "allow-name", "allow-shell-version", "allow-identifier",
       "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
       "allow-supports-multiple-windows"});
}

// All four event commands are in the default group.
PluginPermissions core_event_manifest() {
  return manifest_from_commands({"emit", "emit_to", "listen", "unlisten"},
                                {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"});
}

// All five image commands are in the default group.
PluginPermissions core_image_manifest() {
  return manifest_from_commands(
      {"from_bytes", "from_path", "new", "rgba", "size"},
      {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"});
}

// Twenty-two commands, each also in the default group. The group lists them in a different order,
// and its members keep that order. Each member must be spelled as rule_suffix writes the command,
// so "set_as_help_menu_for_nsapp" is granted by "allow-set-as-help-menu-for-nsapp".
PluginPermissions core_menu_manifest() {
  return manifest_from_commands({"append",
                                 "create_default",
                                 "get",
                                 "insert",
                                 "is_checked",
                                 "is_enabled",
                                 "items",
                                 "new",
                                 "popup",
                                 "prepend",
                                 "remove",
                                 "remove_at",
                                 "set_accelerator",
                                 "set_as_app_menu",
                                 "set_as_help_menu_for_nsapp",
                                 "set_as_window_menu",
                                 "set_as_windows_menu_for_nsapp",
                                 "set_checked",
                                 "set_enabled",
                                 "set_icon",
                                 "set_text",
                                 "text"},
                                {"allow-new",
                                 "allow-append",
                                 "allow-prepend",
                                 "allow-insert",
                                 "allow-remove",
                                 "allow-remove-at",
                                 "allow-items",
                                 "allow-get",
                                 "allow-popup",
                                 "allow-create-default",
                                 "allow-set-as-app-menu",
                                 "allow-set-as-window-menu",
                                 "allow-text",
                                 "allow-set-text",
                                 "allow-is-enabled",
                                 "allow-set-enabled",
                                 "allow-set-accelerator",
                                 "allow-set-as-windows-menu-for-nsapp",
                                 "allow-set-as-help-menu-for-nsapp",
                                 "allow-is-checked",
                                 "allow-set-checked",
                                 "allow-set-icon"});
}

// All eight path commands are in the default group.
PluginPermissions core_path_manifest() {
  return manifest_from_commands(
      {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
       "resolve_directory"},
      {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname",
       "allow-extname", "allow-basename", "allow-is-absolute"});
}

// A single command, granted by default.
PluginPermissions core_resources_manifest() {
  return manifest_from_commands({"close"}, {"allow-close"});
}

// All twelve tray commands are in the default group.
PluginPermissions core_tray_manifest() {
  return manifest_from_commands(
      {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
       "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
       "set_title", "set_tooltip", "set_visible"},
      {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
       "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
       "allow-set-icon-as-template", "allow-set-icon-with-as-template",
       "allow-set-show-menu-on-left-click"});
}

// Of the eighteen web-view commands, the default group allows only four: listing web views,
// reading a web view's position and size, and the devtools toggle. Creating, closing, showing,
// hiding, moving, resizing, zooming, reparenting, printing and clearing browsing data each need
// their allow- rule granted explicitly.
PluginPermissions core_webview_manifest() {
  return manifest_from_commands(
      {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
       "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
       "set_webview_background_color", "set_webview_focus", "set_webview_position",
       "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
       "webview_show", "webview_size"},
      {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
       "allow-internal-toggle-devtools"});
}

}  // namespace tamrok_desktop
