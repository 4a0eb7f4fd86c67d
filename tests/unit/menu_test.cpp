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

  for (auto text : {"CmdOrCtrl+Nonsense", "F99999999999"}) {
    auto unreadable = make_menu_item(fake.app, {"x", "X", text, std::nullopt});
    ASSERT_TRUE(unreadable) << text;
    EXPECT_EQ(unreadable->id, "x");
    EXPECT_EQ(unreadable->accelerator, "") << text;
  }
}

// "c s a u key": control, shift, alt and super as 1 or 0, then the key; "none" when unreadable.
std::string read_accelerator(std::string_view text) {
  auto parsed = shell::parse_accelerator(text);
  if (!parsed) return "none";
  auto flag = [](bool on) { return on ? "1" : "0"; };
  return std::string(flag(parsed->control)) + flag(parsed->shift) + flag(parsed->alt) +
         flag(parsed->super) + " " + parsed->key;
}

TEST(Accelerators, TextsAreReadOrLeftWithoutAShortcut) {
  struct Case {
    std::string_view text;
    std::string_view read;
  };
  const Case cases[] = {
      {"CmdOrCtrl+R", "1000 R"},
      {"CmdOrCtrl+Shift+Z", "1100 Z"},
      {"Shift+CmdOrCtrl+Z", "1100 Z"},
      {"Ctrl+Alt+Delete", "1010 Delete"},
      {"Option+Super+Meta+x", "0011 x"},
      {"CmdOrCtrl++", "1000 +"},
      {"+", "0000 +"},
      {"CmdOrCtrl+=", "1000 ="},
      {"CmdOrCtrl+-", "1000 -"},
      {"F1", "0000 F1"},
      {"F24", "0000 F24"},
      {"f11", "0000 f11"},
      {"F0", "none"},
      {"F25", "none"},
      {"F99999999999", "none"},  // beyond an int
      {"F4294967297", "none"},   // 2^32 + 1: F1 if it wrapped in 32 bits
      {"CmdOrCtrl+F99999999999999999999999", "none"},
      {"F-1", "none"},
      {"", "none"},
      {"CmdOrCtrl+", "none"},
      {"CmdOrCtrl+Nonsense", "none"},
      {"Hyper+A", "none"},
      {"CmdOrCtrl+AB", "none"},
  };
  for (const auto& [text, read] : cases) EXPECT_EQ(read_accelerator(text), read) << text;
}

TEST(Accelerators, StandardItemsCarryTheUsualShortcuts) {
  using enum StandardItem;
  // Redo is Ctrl+Shift+Z: its Shift must not be read as Alt.
  struct Case {
    StandardItem item;
    std::string_view read;
  };
  const Case cases[] = {
      {Quit, "1000 Q"},         {CloseWindow, "1000 W"}, {Undo, "1000 Z"},   {Redo, "1100 Z"},
      {Cut, "1000 X"},          {Copy, "1000 C"},        {Paste, "1000 V"},  {SelectAll, "1000 A"},
      {Fullscreen, "0000 F11"}, {About, "none"},         {Minimize, "none"}, {Maximize, "none"},
      {Separator, "none"},
  };
  for (const auto& [item, read] : cases) {
    EXPECT_EQ(read_accelerator(shell::standard_item_accelerator(item)), read)
        << static_cast<int>(item);
  }
}

// The other keys a shortcut is pressed on, each in read_accelerator's form, joined by ", ".
std::string read_alternatives(std::string_view text) {
  auto parsed = shell::parse_accelerator(text);
  if (!parsed) return "none";
  auto flag = [](bool on) { return on ? "1" : "0"; };
  std::string read;
  for (const auto& other : shell::alternative_accelerators(*parsed)) {
    if (!read.empty()) read += ", ";
    read += std::string(flag(other.control)) + flag(other.shift) + flag(other.alt) +
            flag(other.super) + " " + other.key;
  }
  return read;
}

TEST(Accelerators, ZoomKeysAlsoAnswerOnThePlusAndTheKeypad) {
  struct Case {
    std::string_view text;
    std::string_view others;
  };
  const Case cases[] = {
      // The key with = and +: pressed with Shift (or on a layout's own "+" key), or on the keypad.
      {"CmdOrCtrl+=", "1000 +, 1000 numadd"},
      {"CmdOrCtrl+equal", "1000 +, 1000 numadd"},
      {"CmdOrCtrl+Shift+=", "1100 numadd"},
      {"CmdOrCtrl++", "1000 numadd"},
      {"CmdOrCtrl+Plus", "1000 numadd"},
      {"CmdOrCtrl+-", "1000 numsub"},
      {"Alt+minus", "0010 numsub"},
      {"CmdOrCtrl+0", "1000 num0"},
      {"CmdOrCtrl+9", "1000 num9"},
      // Other keys have no second form: a function key is no digit, a letter no keypad key.
      {"CmdOrCtrl+R", ""},
      {"F1", ""},
      {"CmdOrCtrl+Shift+Z", ""},
      {"CmdOrCtrl+numadd", ""},
      {"CmdOrCtrl+num0", ""},
  };
  for (const auto& [text, others] : cases) EXPECT_EQ(read_alternatives(text), others) << text;
}

TEST(Accelerators, KeypadKeysAreKeyNames) {
  struct Case {
    std::string_view text;
    std::string_view read;
  };
  const Case cases[] = {
      {"CmdOrCtrl+numadd", "1000 numadd"},
      {"CmdOrCtrl+NumSub", "1000 NumSub"},
      {"num0", "0000 num0"},
      {"Shift+num9", "0100 num9"},
      {"num", "none"},
      {"num10", "none"},
      {"numx", "none"},
      {"CmdOrCtrl+num+", "none"},
  };
  for (const auto& [text, read] : cases) EXPECT_EQ(read_accelerator(text), read) << text;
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
