// The menu bar: shell::Menu turned into a GMenuModel with one GAction per item. The standard
// items are carried out here; the program's own items become menu events.
#include <map>
#include <string>
#include <vector>

#include "shell/ascii.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "shell/gtk/key_routing.hpp"
#include "shell/shell_state.hpp"

namespace shell::gtk {

namespace {

// Pairs the action name, which becomes "app.<action>" in the menu and matches a name registered by
// add_standard_actions, with the menu label.
struct StandardAction {
  const char* action;
  const char* label;  // nullptr: built from the product name
};

// Separator has no action and yields two nullptrs, which append_standard skips; append_entries
// already turns separators into section breaks before they get here.
StandardAction standard_action(StandardItem item) {
  switch (item) {
    case StandardItem::About:
      return {"about", nullptr};
    case StandardItem::Quit:
      return {"quit", "Quit"};
    case StandardItem::CloseWindow:
      return {"close-window", "Close Window"};
    case StandardItem::Undo:
      return {"undo", "Undo"};
    case StandardItem::Redo:
      return {"redo", "Redo"};
    case StandardItem::Cut:
      return {"cut", "Cut"};
    case StandardItem::Copy:
      return {"copy", "Copy"};
    case StandardItem::Paste:
      return {"paste", "Paste"};
    case StandardItem::SelectAll:
      return {"select-all", "Select All"};
    case StandardItem::Fullscreen:
      return {"fullscreen", "Toggle Full Screen"};
    case StandardItem::Minimize:
      return {"minimize", "Minimize"};
    case StandardItem::Maximize:
      return {"maximize", "Maximize"};
    case StandardItem::Separator:
      break;
  }
  return {nullptr, nullptr};
}

// Lowercases the key, then checks the table, so "Enter" gives "Return". Other names starting with
// "num" become keypad keys ("num5" gives "KP_5"). Names longer than one character that start with
// 'f' become function keys ("f5" gives "F5"). Anything else, such as "k", passes through
// lowercased.
std::string gtk_key_name(const std::string& key) {
  static const std::map<std::string, std::string> NAMES{
      {"=", "equal"},        {"equal", "equal"},
      {"-", "minus"},        {"minus", "minus"},
      {"+", "plus"},         {"plus", "plus"},
      {",", "comma"},        {".", "period"},
      {"/", "slash"},        {";", "semicolon"},
      {"'", "apostrophe"},   {"[", "bracketleft"},
      {"]", "bracketright"}, {"\\", "backslash"},
      {"`", "grave"},        {"space", "space"},
      {"tab", "Tab"},        {"enter", "Return"},
      {"escape", "Escape"},  {"backspace", "BackSpace"},
      {"delete", "Delete"},  {"insert", "Insert"},
      {"home", "Home"},      {"end", "End"},
      {"pageup", "Page_Up"}, {"pagedown", "Page_Down"},
      {"up", "Up"},          {"down", "Down"},
      {"left", "Left"},      {"right", "Right"},
      {"numadd", "KP_Add"},  {"numsub", "KP_Subtract"}};
  auto lower = ascii_lower(key);
  if (auto found = NAMES.find(lower); found != NAMES.end()) return found->second;
  if (lower.starts_with("num")) return "KP_" + lower.substr(3);
  if (lower.size() > 1 && lower[0] == 'f') return "F" + lower.substr(1);
  return lower;
}

// One shortcut in GTK's form; empty when GTK cannot read it.
std::string gtk_accelerator(const Accelerator& parsed) {
  std::string accel;
  // Modifiers are always written in the same order; <Primary> is GTK's name for the platform's
  // main modifier, Control on Linux.
  if (parsed.control) accel += "<Primary>";
  if (parsed.shift) accel += "<Shift>";
  if (parsed.alt) accel += "<Alt>";
  if (parsed.super) accel += "<Super>";
  accel += gtk_key_name(parsed.key);
  guint key = 0;
  GdkModifierType modifiers{};
  // The parser leaves key at 0 when it cannot read the string, for example a key name GDK does not
  // know; that zero is the only validity test here.
  gtk_accelerator_parse(accel.c_str(), &key, &modifiers);
  return key == 0 ? std::string() : accel;
}

// The shell's shortcut text in GTK's form, the key it names first (the one the menu shows), then
// the same shortcut on the other keys people press for it; none when it is not a valid shortcut.
std::vector<std::string> gtk_accelerators(std::string_view text) {
  auto parsed = parse_accelerator(text);
  if (!parsed) return {};
  std::vector<std::string> accels;
  // Alternatives are tried only when the named shortcut is valid, so the first entry is always the
  // key the user wrote, which GTK treats as the primary accelerator shown in the menu.
  if (auto named = gtk_accelerator(*parsed); !named.empty()) {
    accels.push_back(std::move(named));
    for (const auto& other : alternative_accelerators(*parsed)) {
      if (auto accel = gtk_accelerator(other); !accel.empty()) accels.push_back(std::move(accel));
    }
  }
  return accels;
}

// Empty or unreadable shortcut text sets nothing, leaving the action without accelerators. The
// char pointers borrow from accels, which outlives the call, and the list ends with the nullptr
// GTK requires.
void set_accels(GtkApplication* application, const std::string& action, std::string_view text) {
  auto accels = gtk_accelerators(text);
  if (accels.empty()) return;
  std::vector<const char*> list;
  for (const auto& accel : accels) list.push_back(accel.c_str());
  list.push_back(nullptr);
  gtk_application_set_accels_for_action(application, action.c_str(), list.data());
}

// Heap-allocated per item and owned by the "activate" connection; the connection's destroy notify
// deletes it.
struct ItemTarget {
  GtkBackend* backend;
  std::string id;
};

void activate_item(GSimpleAction*, GVariant*, gpointer data) {
  auto& target = *static_cast<ItemTarget*>(data);
  dispatch_menu_event(target.backend->app(), MenuEvent{target.id});
}

class MenuBuilderGtk {
 public:
  explicit MenuBuilderGtk(GtkBackend& backend) : backend_(backend) {}

  // The returned GMenu carries one reference that the caller must release.
  GMenu* build(const Menu& menu) {
    GMenu* bar = g_menu_new();
    append_entries(bar, menu.items);
    return bar;
  }

 private:
  // Entries of one level; separators start a new section.
  void append_entries(GMenu* parent, const std::vector<MenuEntry>& entries) {
    GMenu* section = g_menu_new();
    // An empty section is never appended, so leading, trailing or doubled separators leave no
    // empty sections: [Cut, Separator, Separator, Copy] gives two sections. After appending, the
    // parent keeps its own reference, and a fresh section replaces the released one.
    auto flush = [&] {
      if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) {
        g_menu_append_section(parent, nullptr, G_MENU_MODEL(section));
      }
      g_object_unref(section);
      section = g_menu_new();
    };
    for (auto& entry : entries) {
      if (auto* standard = std::get_if<StandardItem>(&entry);
          standard && *standard == StandardItem::Separator) {
        flush();
      } else {
        append_entry(section, entry);
      }
    }
    // Appends the last section; the fresh empty one that flush leaves behind is then released.
    flush();
    g_object_unref(section);
  }

  void append_entry(GMenu* target, const MenuEntry& entry) {
    if (auto* item = std::get_if<MenuItem>(&entry)) {
      append_item(target, *item);
    } else if (auto* standard = std::get_if<StandardItem>(&entry)) {
      append_standard(target, *standard);
    } else if (auto* submenu = std::get_if<SubmenuHandle>(&entry); submenu && *submenu) {
      GMenu* child = g_menu_new();
      append_entries(child, (*submenu)->items);
      g_menu_append_submenu(target, (*submenu)->text.c_str(), G_MENU_MODEL(child));
      g_object_unref(child);
    }
  }

  void append_item(GMenu* target, const MenuItem& item) {
    // Actions are named item-0, item-1, … in build order, unique within this builder; the item's
    // own id travels in ItemTarget instead of in the action name.
    std::string name = "item-" + std::to_string(next_item_++);
    auto* action = g_simple_action_new(name.c_str(), nullptr);
    g_simple_action_set_enabled(action, item.enabled);
    g_signal_connect_data(
        action, "activate", G_CALLBACK(activate_item), new ItemTarget{&backend_, item.id},
        +[](gpointer data, GClosure*) { delete static_cast<ItemTarget*>(data); }, GConnectFlags{});
    // The application's action map takes its own reference and add_action drops the builder's, so
    // the action lives as long as the application keeps it.
    add_action(G_ACTION(action));
    std::string detailed = "app." + name;
    g_menu_append(target, item.text.c_str(), detailed.c_str());
    set_accels(backend_.application(), detailed, item.accelerator);
  }

  void append_standard(GMenu* target, StandardItem item) {
    auto standard = standard_action(item);
    if (standard.action == nullptr) return;
    // A nullptr label means the About item, labelled with the package name, e.g. "About Notes".
    std::string label =
        standard.label ? standard.label : "About " + app_context(backend_.app()).package.name;
    std::string detailed = std::string("app.") + standard.action;
    g_menu_append(target, label.c_str(), detailed.c_str());
    set_accels(backend_.application(), detailed, standard_item_accelerator(item));
  }

  void add_action(GAction* action) {
    g_action_map_add_action(G_ACTION_MAP(backend_.application()), action);
    g_object_unref(action);
  }

  GtkBackend& backend_;
  int next_item_ = 0;
};

// Does nothing when no window is active or the window has no web view.
void run_editing_command(GtkBackend& backend, const char* command) {
  if (auto* window = backend.active_window(); window && window->view) {
    webkit_web_view_execute_editing_command(window->view, command);
  }
}

void show_about(GtkBackend& backend) {
  const auto& context = app_context(backend.app());
  auto version = package_version(backend.app());
  // The pixbuf is adopted, so it is released when show_about returns; a null icon leaves the
  // dialog without a logo.
  auto logo = GObjectPtr<GdkPixbuf>::adopt(window_icon_pixbuf(backend.app()));
  auto* window = backend.active_window();
  gtk_show_about_dialog(window ? window->window : nullptr, "program-name",
                        context.package.name.c_str(), "version", version.c_str(), "logo",
                        logo.get(), "title", ("About " + context.package.name).c_str(), nullptr);
}

// The flag is the window's current state: on true calls unset, so a fullscreen window gets
// gtk_window_unfullscreen.
void toggle(GtkWindow* window, bool on, void (*set)(GtkWindow*), void (*unset)(GtkWindow*)) {
  on ? unset(window) : set(window);
}

// The standard items' actions, whether or not the menu shows them.
void add_standard_actions(GtkBackend& backend) {
  // Each lambda captures nothing, so it converts to the plain function pointer this table stores.
  struct Entry {
    const char* name;
    void (*run)(GtkBackend&);
  };
  static const Entry ENTRIES[] = {
      {"about", show_about},
      {"quit", request_quit},
      {"close-window",
       [](GtkBackend& b) {
         if (auto* w = b.active_window()) request_window_close(*w);
       }},
      {"undo", [](GtkBackend& b) { run_editing_command(b, WEBKIT_EDITING_COMMAND_UNDO); }},
      {"redo", [](GtkBackend& b) { run_editing_command(b, WEBKIT_EDITING_COMMAND_REDO); }},
      {"cut", [](GtkBackend& b) { run_editing_command(b, WEBKIT_EDITING_COMMAND_CUT); }},
      {"copy", [](GtkBackend& b) { run_editing_command(b, WEBKIT_EDITING_COMMAND_COPY); }},
      {"paste", [](GtkBackend& b) { run_editing_command(b, WEBKIT_EDITING_COMMAND_PASTE); }},
      {"select-all",
       [](GtkBackend& b) { run_editing_command(b, WEBKIT_EDITING_COMMAND_SELECT_ALL); }},
      {"fullscreen",
       [](GtkBackend& b) {
         if (auto* w = b.active_window())
           toggle(w->window, w->fullscreen, gtk_window_fullscreen, gtk_window_unfullscreen);
       }},
      {"minimize",
       [](GtkBackend& b) {
         if (auto* w = b.active_window()) gtk_window_iconify(w->window);
       }},
      {"maximize",
       [](GtkBackend& b) {
         if (auto* w = b.active_window())
           toggle(w->window, w->maximized, gtk_window_maximize, gtk_window_unmaximize);
       }},
  };
  for (auto& entry : ENTRIES) {
    auto* action = g_simple_action_new(entry.name, nullptr);
    // One captureless callback serves every standard action; it reads the action's function from
    // the "run" object data set just below and passes the backend as user data.
    g_signal_connect(
        action, "activate", G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer data) {
          auto* run =
              reinterpret_cast<void (*)(GtkBackend&)>(g_object_get_data(G_OBJECT(a), "run"));
          run(*static_cast<GtkBackend*>(data));
        }),
        &backend);
    g_object_set_data(G_OBJECT(action), "run", reinterpret_cast<gpointer>(entry.run));
    g_action_map_add_action(G_ACTION_MAP(backend.application()), G_ACTION(action));
    g_object_unref(action);
  }
}

}  // namespace

// Shortcut routing is installed before any accelerator exists. The standard actions are registered
// before the menu model refers to their app.* names.
Result<> install_menu_bar(GtkBackend& backend, const Menu& menu) {
  // The shortcuts act on what the page lets pass.
  route_keys_page_first(backend.application());
  add_standard_actions(backend);
  GMenu* bar = MenuBuilderGtk(backend).build(menu);
  // The application keeps the menu bar model, so the builder's reference is dropped; the function
  // always reports success.
  gtk_application_set_menubar(backend.application(), G_MENU_MODEL(bar));
  g_object_unref(bar);
  return {};
}

}  // namespace shell::gtk
