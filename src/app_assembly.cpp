/*
 * Fills a fresh shell app builder with plugins and hooks and returns it without running it; the
 * caller hands it to run_app. The single-instance extension is the only one given a callback from
 * this program, on_second_instance.
 */
#include "src/app_assembly.hpp"

#include "packages/ocr/desk/src/lib.hpp"
#include "shell/extensions/deep_link.hpp"
#include "shell/extensions/opener.hpp"
#include "shell/extensions/single_instance.hpp"
#include "shell/extensions/window_state.hpp"
#include "src/focus.hpp"
#include "src/menu.hpp"
#include "src/setup.hpp"

namespace tamrok_desktop {

shell::AppBuilder assemble_app() {
  auto builder = shell::new_app_builder();
  shell::register_plugin(builder, shell::single_instance_plugin(on_second_instance));
  shell::register_plugin(builder, ocr::ocr_plugin());
  shell::register_plugin(builder, shell::opener_plugin());
  shell::register_plugin(builder, shell::window_state_plugin());
  shell::register_plugin(builder, shell::deep_link_plugin());
  shell::set_menu_builder(builder, build_menu);
  shell::set_menu_event_handler(builder, handle_menu_event);
  shell::set_setup_hook(builder, setup);
  return builder;
}

}  // namespace tamrok_desktop
