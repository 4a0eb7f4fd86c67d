#include "src/menu.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fake_backend.hpp"

namespace tamrok_desktop {
namespace {

using shell::MenuEntry;
using shell::StandardItem;

// One line per entry: an item's id and shortcut, a standard item's number, a submenu's title.
std::vector<std::string> describe(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> lines;
  for (const auto& entry : entries) {
    if (auto* item = std::get_if<shell::MenuItem>(&entry)) {
      lines.push_back(item->id + " " + item->text + " " + item->accelerator);
    } else if (auto* standard = std::get_if<StandardItem>(&entry)) {
      lines.push_back(*standard == StandardItem::Separator
                          ? "-"
                          : "standard " + std::to_string(static_cast<int>(*standard)));
    } else {
      lines.push_back("[" + std::get<shell::SubmenuHandle>(entry)->text + "]");
    }
  }
  return lines;
}

const std::vector<std::string> OWN_ITEMS = {
    "reload Reload CmdOrCtrl+R",
    "zoom-in Zoom In CmdOrCtrl+=",
    "zoom-out Zoom Out CmdOrCtrl+-",
    "zoom-actual Actual Size CmdOrCtrl+0",
};

shell::SubmenuHandle submenu(std::string text, std::vector<MenuEntry> items) {
  return std::make_shared<shell::Submenu>(shell::Submenu{std::move(text), true, std::move(items)});
}

struct NoStore : ZoomStore {
  std::optional<std::size_t> load() const override { return std::nullopt; }
  void save(std::size_t) const override {}
};

class Menus : public ::testing::Test {
 protected:
  testing_support::FakeApp fake = testing_support::make_fake_app();
};

TEST_F(Menus, ViewMenuGainsTheItemsAboveASeparator) {
  auto bar = build_menu(fake.app);
  ASSERT_TRUE(bar);
  auto plain = shell::default_menu_bar(fake.app);
  ASSERT_EQ(describe(bar->items), describe(plain->items));  // no menu added or moved

  for (std::size_t i = 0; i < bar->items.size(); ++i) {
    auto& built = std::get<shell::SubmenuHandle>(bar->items[i]);
    auto& original = std::get<shell::SubmenuHandle>(plain->items[i]);
    auto expected = describe(original->items);
    if (built->text == "View") {
      expected.insert(expected.begin(), "-");
      expected.insert(expected.begin(), OWN_ITEMS.begin(), OWN_ITEMS.end());
    }
    EXPECT_EQ(describe(built->items), expected) << built->text;
  }
}

TEST_F(Menus, OnlyTheFirstViewMenuIsUsed) {
  shell::Menu bar{{submenu("File", {}), StandardItem::Separator, submenu("View", {}),
                   submenu("View", {StandardItem::Fullscreen})}};
  auto built = add_view_items(fake.app, bar);
  ASSERT_TRUE(built);
  ASSERT_EQ(built->items.size(), 4u);
  auto expected = OWN_ITEMS;
  expected.push_back("-");
  EXPECT_EQ(describe(std::get<shell::SubmenuHandle>(built->items[2])->items), expected);
  EXPECT_EQ(describe(std::get<shell::SubmenuHandle>(built->items[3])->items),
            std::vector<std::string>{"standard " +
                                     std::to_string(static_cast<int>(StandardItem::Fullscreen))});
}

TEST_F(Menus, ABarWithoutViewGetsOneAtTheEnd) {
  for (auto title : {"view", "VIEW", "View ", "Views"}) {
    shell::Menu bar{{submenu("File", {StandardItem::Quit}), submenu(title, {})}};
    auto built = add_view_items(fake.app, bar);
    ASSERT_TRUE(built) << title;
    EXPECT_EQ(describe(built->items),
              (std::vector<std::string>{"[File]", std::string("[") + title + "]", "[View]"}));
    EXPECT_EQ(describe(std::get<shell::SubmenuHandle>(built->items.back())->items), OWN_ITEMS);
  }
  auto built = add_view_items(fake.app, shell::Menu{});
  ASSERT_TRUE(built);
  EXPECT_EQ(describe(built->items), std::vector<std::string>{"[View]"});
}

TEST_F(Menus, MenuItemsCarryTheirShortcutOrNone) {
  auto item = make_menu_item(fake.app, MENU_ITEMS[1]);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->enabled);
  EXPECT_EQ(item->accelerator, "CmdOrCtrl+=");
  for (const auto& row : MENU_ITEMS) EXPECT_TRUE(shell::parse_accelerator(row.accelerator));

  auto unreadable = make_menu_item(fake.app, {"x", "X", "CmdOrCtrl+Nonsense", std::nullopt});
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(unreadable->id, "x");
  EXPECT_EQ(unreadable->accelerator, "");
}

TEST_F(Menus, EventsOfTheFourIdsReachTheZoom) {
  fake.backend->windows["main"];
  shell::manage_state<ZoomState>(fake.app, std::make_unique<NoStore>(), 5);
  struct Case {
    std::string id;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"reload", {"reload main"}},
      {"zoom-in", {"zoom main 1.1"}},
      {"zoom-out", {"zoom main 1"}},
      {"zoom-actual", {"zoom main 1"}},
      {"Reload", {}},
      {"Zoom-In", {}},
      {"zoom-in ", {}},
      {"", {}},
      {"about", {}},
  };
  for (const auto& [id, log] : cases) {
    fake.backend->log.clear();
    handle_menu_event(fake.app, shell::MenuEvent{id});
    EXPECT_EQ(fake.backend->log, log) << id;
  }
}

}  // namespace
}  // namespace tamrok_desktop
