/*
 * Collects an application's extensions, menu, menu handlers and setup hook in an AppBuilder
 * through small setters; run_app_on then moves them into a shared ShellState and runs the
 * application. Its order is fixed: main-thread check, state, bridge scripts, backend start, menu,
 * runtime, extension initialization, then the blocking loop, whose readiness callback creates
 * windows and runs setup, and finally exit hooks and runtime stop. The other functions fan events
 * and page scripts out over the state's extensions and handlers in list order.
 */
#include "shell/builder.hpp"

#include <algorithm>

#include "shell/bridge.hpp"
#include "shell/bridge_script.hpp"
#include "shell/core_plugins.hpp"
#include "shell/main_thread.hpp"
#include "shell/shell_state.hpp"

namespace shell {

AppBuilder new_app_builder() {
  AppBuilder builder;
  builder.invoke_key = make_invoke_key();
  return builder;
}

// Registering A, B and then another A leaves B, A. The name check covers only extensions
// registered here; core_plugins are put before these in run_app_on without it.
void register_plugin(AppBuilder& builder, ShellPlugin plugin) {
  std::erase_if(builder.plugins, [&](const ShellPlugin& p) { return p.name == plugin.name; });
  builder.plugins.push_back(std::move(plugin));
}

void set_menu_builder(AppBuilder& builder, MenuBuilder menu_builder) {
  builder.menu_builder = std::move(menu_builder);
}

// Appends rather than replaces: dispatch_menu_event calls every handler kept here, in registration
// order.
void set_menu_event_handler(AppBuilder& builder, MenuEventHandler handler) {
  builder.menu_event_handlers.push_back(std::move(handler));
}

void set_setup_hook(AppBuilder& builder, SetupHook hook) {
  builder.setup = std::move(hook);
}

// The bridge page script comes first, then each extension's page scripts in extension order.
std::vector<std::string> shell_page_scripts(const ShellState& state) {
  std::vector<std::string> scripts{state.bridge_scripts.page};
  for (auto& plugin : state.plugins) {
    scripts.insert(scripts.end(), plugin.page_scripts.begin(), plugin.page_scripts.end());
  }
  return scripts;
}

void dispatch_menu_event(const ShellApp& app, const MenuEvent& event) {
  for (auto& handler : app.state().menu_event_handlers) handler(app, event);
}

void notify_window_created(const ShellApp& app, const std::string& label) {
  for (auto& plugin : app.state().plugins) {
    if (plugin.on_window_created) plugin.on_window_created(app, label);
  }
}

void notify_window_closing(const ShellApp& app, const std::string& label) {
  for (auto& plugin : app.state().plugins) {
    if (plugin.on_window_closing) plugin.on_window_closing(app, label);
  }
}

namespace {

// Runs when the loop is ready: windows marked for automatic creation, then the setup hook.
void on_ready(const ShellApp& app) {
  // Assets are prepared before any window is built, and the setup hook runs only after every
  // auto-created window is built. A failure in either step goes to fatal.
  auto& state = app.state();
  state.context.assets.prepare();
  for (auto& settings : state.context.config.windows) {
    if (!settings.create) continue;
    auto builder = window_builder_from_settings(app, settings);
    // A builder error is turned into a failed build, so that one check covers both steps.
    auto built = builder ? build_window(app, std::move(*builder))
                         : Result<ShellWindow>(std::unexpected(builder.error()));
    if (!built) fatal("Failed to setup app: " + built.error().text);
  }
  if (auto done = state.setup(app); !done) {
    fatal("Failed to setup app: error encountered during setup hook: " + done.error().text);
  }
}

}  // namespace

Result<> run_app_on(std::unique_ptr<Backend> backend, AppBuilder builder, AppContext context) {
  if (!on_process_main_thread()) return fail("the event loop must be created on the main thread");
  auto state = std::make_shared<ShellState>();
  state->context = std::move(context);
  state->backend = std::move(backend);
  state->menu_event_handlers = std::move(builder.menu_event_handlers);
  state->setup = std::move(builder.setup);
  state->app_command_handler = std::move(builder.app_command_handler);
  state->invoke_key = std::move(builder.invoke_key);
  // The invoke key has to be in the state before this line, because the bridge scripts are built
  // from it.
  state->bridge_scripts = make_bridge_scripts(state->invoke_key, app_origin(state->context));
  ShellApp app(state);

  if (auto started = state->backend->start(app); !started) return started;

  auto menu = builder.menu_builder ? builder.menu_builder(app) : default_menu_bar(app);
  if (!menu) return std::unexpected(menu.error());
  if (auto installed = state->backend->install_menu(*menu); !installed) return installed;

  state->runtime = std::make_unique<Runtime>();
  state->plugins = core_plugins();
  state->plugins.insert(state->plugins.end(), std::make_move_iterator(builder.plugins.begin()),
                        std::make_move_iterator(builder.plugins.end()));
  // The null config is static so that the reference handed to initialize stays valid; an extension
  // with no config section receives it.
  static const Json null_config;
  for (auto& plugin : state->plugins) {
    if (!plugin.initialize) continue;
    auto& configs = state->context.config.plugins;
    auto found = configs.find(plugin.name);
    auto done = plugin.initialize(app, found == configs.end() ? null_config : found->second);
    // The first failing initialize returns its error; later extensions are not initialized and the
    // loop never starts.
    if (!done) return done;
  }

  state->backend->run([app] { on_ready(app); });

  // Exit hooks run in initialization order, before the runtime is stopped.
  for (auto& plugin : state->plugins) {
    if (plugin.on_exit) plugin.on_exit(app);
  }
  state->runtime->stop();
  return {};
}

}  // namespace shell
