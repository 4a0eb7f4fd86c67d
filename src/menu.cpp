/*
 * Builds the menu bar by taking the shell's default one and putting the MENU_ITEMS rows into its
 * View menu, and sends menu clicks back to apply_zoom by id. All items are made before anything is
 * inserted, so a failure to make one returns before the bar is changed. Every shell error is
 * passed up as the result.
 */
#include "src/menu.hpp"

#include <string>
#include <vector>

namespace tamrok_desktop {

namespace {

// The first top-level submenu titled exactly "View", or null.
shell::Result<shell::SubmenuHandle> find_view_menu(const shell::Menu& bar) {
  auto entries = shell::menu_bar_items(bar);
  if (!entries) return std::unexpected(entries.error());
  for (auto& entry : *entries) {
    auto* submenu = std::get_if<shell::SubmenuHandle>(&entry);
    // Entries that are plain items, and submenu handles that are null, are skipped.
    if (!submenu || !*submenu) continue;
    auto title = shell::submenu_text(**submenu);
    if (!title) return std::unexpected(title.error());
    if (*title == "View") return *submenu;
  }
  return nullptr;
}

}  // namespace

shell::Result<shell::MenuItem> make_menu_item(const shell::ShellApp& app, const MenuItemDef& row) {
  return shell::new_menu_item(app, std::string(row.id), std::string(row.label), true,
                              std::string(row.accelerator));
}

shell::Result<shell::Menu> build_menu(const shell::ShellApp& app) {
  auto bar = shell::default_menu_bar(app);
  if (!bar) return bar;
  return add_view_items(app, std::move(*bar));
}

shell::Result<shell::Menu> add_view_items(const shell::ShellApp& app, shell::Menu bar) {
  std::vector<shell::MenuEntry> items;
  for (const auto& row : MENU_ITEMS) {
    auto item = make_menu_item(app, row);
    if (!item) return std::unexpected(item.error());
    items.emplace_back(std::move(*item));
  }

  auto view = find_view_menu(bar);
  if (!view) return std::unexpected(view.error());
  if (*view) {
    auto separator = shell::new_separator(app);
    if (!separator) return std::unexpected(separator.error());
    // The separator goes in at 0 first; each item then inserted at index i pushes it down, so the
    // menu reads Reload, Zoom In, Zoom Out, Actual Size, separator, then its own entries.
    if (auto put = shell::submenu_insert(**view, std::move(*separator), 0); !put) {
      return std::unexpected(put.error());
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (auto put = shell::submenu_insert(**view, std::move(items[i]), i); !put) {
        return std::unexpected(put.error());
      }
    }
    return bar;
  }

  auto submenu = shell::new_submenu_with_items(app, "View", true, std::move(items));
  if (!submenu) return std::unexpected(submenu.error());
  if (auto put = shell::menu_bar_append(bar, std::move(*submenu)); !put) {
    return std::unexpected(put.error());
  }
  return bar;
}

void handle_menu_event(const shell::ShellApp& app, const shell::MenuEvent& event) {
  const auto& id = shell::menu_event_id(event);
  for (const auto& row : MENU_ITEMS) {
    // The first row with that id wins; the Reload row carries no action, which apply_zoom takes as
    // a reload.
    if (id == row.id) {
      apply_zoom(app, row.action);
      return;
    }
  }
}

}  // namespace tamrok_desktop
