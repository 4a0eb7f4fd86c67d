// Native menus as plain data: the shell turns the finished menu bar into the toolkit's menu.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/app.hpp"

namespace shell {

// Items the shell carries out by itself.
enum class StandardItem {
  Separator,
  About,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Fullscreen,
  Minimize,
  Maximize,
};

// The shortcut a standard item carries, in the shell's syntax ("CmdOrCtrl+Shift+Z"); empty for
// none.
std::string_view standard_item_accelerator(StandardItem item);

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::string accelerator;  // "CmdOrCtrl+R"; empty for none
};

struct Submenu;
using SubmenuHandle = std::shared_ptr<Submenu>;
using MenuEntry = std::variant<MenuItem, StandardItem, SubmenuHandle>;

struct Submenu {
  std::string text;
  bool enabled = true;
  std::vector<MenuEntry> items;
};

struct Menu {
  std::vector<MenuEntry> items;
};

struct MenuEvent {
  std::string id;
};

// File, Edit, View, Window and Help, in their Linux form.
Result<Menu> default_menu_bar(const ShellApp& app);
Result<MenuItem> new_menu_item(const ShellApp& app, std::string id, std::string text, bool enabled,
                               std::string accelerator);
Result<MenuEntry> new_separator(const ShellApp& app);
Result<std::vector<MenuEntry>> menu_bar_items(const Menu& menu);
Result<std::string> submenu_text(const Submenu& submenu);
Result<> submenu_insert(Submenu& submenu, MenuEntry entry, std::size_t position);
Result<SubmenuHandle> new_submenu_with_items(const ShellApp& app, std::string text, bool enabled,
                                             std::vector<MenuEntry> items);
Result<> menu_bar_append(Menu& menu, MenuEntry entry);
const std::string& menu_event_id(const MenuEvent& event);

// A keyboard shortcut in the shell's syntax ("CmdOrCtrl+Shift+Z"), parsed.
struct Accelerator {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  std::string key;  // a key name: a letter or digit, "=", "-", "F11", "Plus", "numadd", ...
};
// Nothing when the text is not a valid shortcut (the item then has none).
std::optional<Accelerator> parse_accelerator(std::string_view text);

// The same shortcut on the other keys, as people press it: the key with = and + ("=") also
// as "+" (Shift and = on most layouts, a key of its own on others), and "+", "-" and the digits
// also on the keypad ("numadd", "numsub", "num0" to "num9"). Empty for any other key.
std::vector<Accelerator> alternative_accelerators(const Accelerator& accelerator);

}  // namespace shell
