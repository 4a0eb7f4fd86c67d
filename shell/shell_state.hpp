// What one running application holds. Internal to the shell layer and its backend.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <typeindex>
#include <vector>

#include "shell/backend.hpp"
#include "shell/bridge_script.hpp"
#include "shell/builder.hpp"
#include "shell/runtime.hpp"

namespace shell {

struct ShellState {
  AppContext context;
  std::unique_ptr<Backend> backend;
  std::vector<ShellPlugin> plugins;
  std::vector<MenuEventHandler> menu_event_handlers;
  SetupHook setup;
  CommandHandler app_command_handler;
  InvokeKey invoke_key;
  BridgeScripts bridge_scripts;
  std::unique_ptr<Runtime> runtime;

  std::mutex registry_mutex;
  std::map<std::type_index, std::shared_ptr<void>> registry;

  std::mutex listeners_mutex;
  EventId next_listener = 1;
  std::multimap<std::string, std::pair<EventId, EventListener>> listeners;
};

// The page scripts every frame of every window gets in the page's world: the bridge's first,
// then each extension's, in order.
std::vector<std::string> shell_page_scripts(const ShellState& state);
// Delivers a menu event to every app-wide handler (main thread).
void dispatch_menu_event(const ShellApp& app, const MenuEvent& event);
// Tells the extensions that a window exists, and that one is about to go.
void notify_window_created(const ShellApp& app, const std::string& label);
void notify_window_closing(const ShellApp& app, const std::string& label);

}  // namespace shell
