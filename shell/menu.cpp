/*
 * Builds native menus as plain data and reads keyboard shortcuts written in the shell's syntax. A
 * menu is a tree of MenuEntry variants, and submenus are held through shared handles.
 * parse_accelerator splits a shortcut into modifiers and one key, which valid_key checks.
 * new_menu_item uses it to drop shortcuts it cannot read, and alternative_accelerators adds keypad
 * and shifted spellings of an accepted key.
 */
#include "shell/menu.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "shell/ascii.hpp"

namespace shell {

namespace {

// Submenus built here are always enabled; new_submenu_with_items takes the flag instead.
SubmenuHandle submenu(std::string text, std::vector<MenuEntry> items) {
  return std::make_shared<Submenu>(Submenu{std::move(text), true, std::move(items)});
}

}  // namespace

// Each case returns a string literal, so the view stays valid for the whole run; items without a
// shortcut fall through to an empty view.
std::string_view standard_item_accelerator(StandardItem item) {
  switch (item) {
    case StandardItem::Quit:
      return "CmdOrCtrl+Q";
    case StandardItem::CloseWindow:
      return "CmdOrCtrl+W";
    case StandardItem::Undo:
      return "CmdOrCtrl+Z";
    case StandardItem::Redo:
      return "CmdOrCtrl+Shift+Z";
    case StandardItem::Cut:
      return "CmdOrCtrl+X";
    case StandardItem::Copy:
      return "CmdOrCtrl+C";
    case StandardItem::Paste:
      return "CmdOrCtrl+V";
    case StandardItem::SelectAll:
      return "CmdOrCtrl+A";
    case StandardItem::Fullscreen:
      return "F11";
    case StandardItem::Separator:
    case StandardItem::About:
    case StandardItem::Minimize:
    case StandardItem::Maximize:
      break;
  }
  return {};
}

// Each StandardItem converts to a MenuEntry by itself, so the lists are bare enumerators; Close
// Window appears under both File and Window.
Result<Menu> default_menu_bar(const ShellApp&) {
  using enum StandardItem;
  Menu menu;
  menu.items = {
      submenu("File", {CloseWindow, Quit}),
      submenu("Edit", {Undo, Redo, Separator, Cut, Copy, Paste, SelectAll}),
      submenu("View", {Fullscreen}),
      submenu("Window", {Minimize, Maximize, Separator, CloseWindow}),
      submenu("Help", {About}),
  };
  return menu;
}

Result<MenuItem> new_menu_item(const ShellApp&, std::string id, std::string text, bool enabled,
                               std::string accelerator) {
  if (id.empty()) return fail("a menu item needs an id");
  // A shortcut the shell cannot read is left off; the item itself still works.
  if (!parse_accelerator(accelerator)) accelerator.clear();
  return MenuItem{std::move(id), std::move(text), enabled, std::move(accelerator)};
}

Result<MenuEntry> new_separator(const ShellApp&) {
  return MenuEntry{StandardItem::Separator};
}

// The vector is copied, but its submenu entries are shared pointers, so a change to a returned
// submenu reaches the menu itself.
Result<std::vector<MenuEntry>> menu_bar_items(const Menu& menu) {
  return menu.items;
}

Result<std::string> submenu_text(const Submenu& submenu) {
  return submenu.text;
}

Result<> submenu_insert(Submenu& submenu, MenuEntry entry, std::size_t position) {
  // A position equal to the item count appends: with three items, 3 appends and 4 fails.
  if (position > submenu.items.size()) return fail("menu position out of range");
  submenu.items.insert(submenu.items.begin() + static_cast<std::ptrdiff_t>(position),
                       std::move(entry));
  return {};
}

Result<SubmenuHandle> new_submenu_with_items(const ShellApp&, std::string text, bool enabled,
                                             std::vector<MenuEntry> items) {
  return std::make_shared<Submenu>(Submenu{std::move(text), enabled, std::move(items)});
}

Result<> menu_bar_append(Menu& menu, MenuEntry entry) {
  menu.items.push_back(std::move(entry));
  return {};
}

const std::string& menu_event_id(const MenuEvent& event) {
  return event.id;
}

namespace {

// The keypad's "+" and "-", and its digits (with NumLock on).
bool keypad_key(std::string_view name) {
  if (name == "numadd" || name == "numsub") return true;
  return name.size() == 4 && name.starts_with("num") &&
         std::isdigit(static_cast<unsigned char>(name[3]));
}

// Accepts one letter or digit in either case, keypad names, F1 to F24 and the named keys; every
// test after the first uses the lower-cased name, so "PageUp" matches "pageup".
bool valid_key(std::string_view key) {
  static constexpr std::string_view NAMED[] = {
      "=",      "-",        "+",      ",",         ".",      "/",      ";",     "'",
      "[",      "]",        "\\",     "`",         "plus",   "minus",  "equal", "space",
      "tab",    "enter",    "escape", "backspace", "delete", "insert", "home",  "end",
      "pageup", "pagedown", "up",     "down",      "left",   "right"};
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) return true;
  auto name = ascii_lower(key);
  if (keypad_key(name)) return true;
  if (name.size() >= 2 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    // A number too large for an int is no function key either.
    int number = 0;
    auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), number);
    // "F11" parses to 11 and passes; "F0", "F25" and digits past an int's range all fail.
    return error == std::errc() && end == name.data() + name.size() && number >= 1 && number <= 24;
  }
  return std::ranges::find(NAMED, std::string_view(name)) != std::end(NAMED);
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  std::vector<std::string_view> parts;
  // "+" is a separator, except where the key itself is "+" ("CmdOrCtrl++" or "+").
  std::size_t start = 0;
  // A '+' splits only when text stands between it and the last split: in "CmdOrCtrl++" the first
  // '+' splits, and the second sits at start and becomes the key.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+' && i > start) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // Empty text, or a trailing separator as in "Ctrl+", leaves no key.
  if (start >= text.size()) return std::nullopt;
  parts.push_back(text.substr(start));
  // Every part but the last is a modifier; an unknown one rejects the whole shortcut, and a
  // repeated one just sets its flag again.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto modifier = ascii_lower(parts[i]);
    if (modifier == "cmdorctrl" || modifier == "commandorcontrol" || modifier == "ctrl" ||
        modifier == "control") {
      accelerator.control = true;
    } else if (modifier == "shift") {
      accelerator.shift = true;
    } else if (modifier == "alt" || modifier == "option") {
      accelerator.alt = true;
    } else if (modifier == "super" || modifier == "meta") {
      accelerator.super = true;
    } else {
      return std::nullopt;
    }
  }
  if (!valid_key(parts.back())) return std::nullopt;
  accelerator.key = std::string(parts.back());
  return accelerator;
}

std::vector<Accelerator> alternative_accelerators(const Accelerator& accelerator) {
  auto with_key = [&](std::string key) {
    Accelerator other = accelerator;
    other.key = std::move(key);
    return other;
  };
  // Compared lower-cased, so "Plus" also gets "numadd"; "5" gives "num5", and letters give an
  // empty list.
  auto key = ascii_lower(accelerator.key);
  std::vector<Accelerator> others;
  if (key == "=" || key == "equal") {
    // With Shift held the key is "+" already.
    if (!accelerator.shift) others.push_back(with_key("+"));
    others.push_back(with_key("numadd"));
  } else if (key == "+" || key == "plus") {
    others.push_back(with_key("numadd"));
  } else if (key == "-" || key == "minus") {
    others.push_back(with_key("numsub"));
  } else if (key.size() == 1 && std::isdigit(static_cast<unsigned char>(key[0]))) {
    others.push_back(with_key("num" + key));
  }
  return others;
}

}  // namespace shell
