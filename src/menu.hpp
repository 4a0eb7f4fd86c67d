// The application menu: the shell's menu bar with Reload and the zoom items in View.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "shell/menu.hpp"
#include "src/zoom_state.hpp"

namespace tamrok_desktop {

struct MenuItemDef {
  std::string_view id;
  std::string_view label;
  std::string_view accelerator;
  std::optional<ZoomAction> action;
};

inline constexpr std::array<MenuItemDef, 4> MENU_ITEMS{{
    {"reload", "Reload", "CmdOrCtrl+R", std::nullopt},
    {"zoom-in", "Zoom In", "CmdOrCtrl+=", ZoomAction::In},
    {"zoom-out", "Zoom Out", "CmdOrCtrl+-", ZoomAction::Out},
    {"zoom-actual", "Actual Size", "CmdOrCtrl+0", ZoomAction::Actual},
}};

// The shell's default menu bar with the items of MENU_ITEMS placed in its View menu.
shell::Result<shell::Menu> build_menu(const shell::ShellApp& app);
// The same on a given menu bar: the items go at the top of its first submenu titled exactly "View",
// above a separator, or into a new "View" submenu at the end when it has none.
shell::Result<shell::Menu> add_view_items(const shell::ShellApp& app, shell::Menu bar);

shell::Result<shell::MenuItem> make_menu_item(const shell::ShellApp& app, const MenuItemDef& row);

// Hands the clicks of the MENU_ITEMS rows to apply_zoom; other ids are ignored.
void handle_menu_event(const shell::ShellApp& app, const shell::MenuEvent& event);

}  // namespace tamrok_desktop
