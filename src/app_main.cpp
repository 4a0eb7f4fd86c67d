/*
 * Assembles the app, builds its context on a separate start-up thread with its own stack size,
 * then runs the shell; whatever run_app returns is treated as an error and ends the program
 * through shell::fatal.
 */
#include "src/app_main.hpp"

#include "shell/builder.hpp"
#include "src/app_assembly.hpp"
#include "src/startup_thread.hpp"

namespace tamrok_desktop {

void app_main() {
  auto builder = assemble_app();

  AssetSet assets;
  auto context = run_startup_thread(
      [assets = std::move(assets)]() mutable { return build_app_context(std::move(assets)); },
      "app-context-build", STARTUP_STACK_SIZE);

  auto error = shell::run_app(std::move(builder), std::move(context));
  shell::fatal("error while running the desktop shell: " + error.text);
}

}  // namespace tamrok_desktop
