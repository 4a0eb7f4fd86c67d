// Assembling the application: extensions, menu, setup hook; then running it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/invoke_key.hpp"
#include "shell/menu.hpp"
#include "shell/plugin.hpp"

namespace shell {

class Backend;

using MenuBuilder = std::function<Result<Menu>(const ShellApp&)>;
using MenuEventHandler = std::function<void(const ShellApp&, const MenuEvent&)>;
using SetupHook = std::function<Result<>(const ShellApp&)>;

struct AppBuilder {
  std::vector<ShellPlugin> plugins;
  MenuBuilder menu_builder;  // none: the shell installs its default menu bar
  std::vector<MenuEventHandler> menu_event_handlers;
  SetupHook setup = [](const ShellApp&) -> Result<> { return {}; };
  CommandHandler app_command_handler = [](CommandRequest) { return false; };
  InvokeKey invoke_key;
};

// Makes the per-run invoke key (the bridge's page scripts are made with it when the app is built).
AppBuilder new_app_builder();
// Appends; an extension with the name of an earlier one replaces it and goes to the end.
void register_plugin(AppBuilder& builder, ShellPlugin plugin);
void set_menu_builder(AppBuilder& builder, MenuBuilder menu_builder);
void set_menu_event_handler(AppBuilder& builder, MenuEventHandler handler);
void set_setup_hook(AppBuilder& builder, SetupHook hook);

// Builds the application on the toolkit and runs its event loop on the main thread. Returns only
// when building fails; otherwise the process ends from within the loop.
Error run_app(AppBuilder builder, AppContext context);
// The same on a given backend (the toolkit's, or a test double). Returns success when the loop
// ends normally.
Result<> run_app_on(std::unique_ptr<Backend> backend, AppBuilder builder, AppContext context);

}  // namespace shell
