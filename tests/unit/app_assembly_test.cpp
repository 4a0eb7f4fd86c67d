/*
 * Tests assemble_app: the builder lists five extensions in a fixed order, and the OCR extension
 * sets only a command handler. The menu builder, the single menu event handler and the setup hook
 * must point at the expected functions.
 */
#include "src/app_assembly.hpp"

#include <gtest/gtest.h>

#include "packages/ocr/desk/src/lib.hpp"
#include "src/menu.hpp"
#include "src/setup.hpp"

namespace tamrok_desktop {
namespace {

template <class Function, class Target>
bool holds(const std::function<Function>& function, Target* target) {
  // std::function::target gives the stored object only when its type is exactly Target*, so a
  // lambda calling the same function does not count as holding it.
  auto* held = function.template target<Target*>();
  return held && *held == target;
}

TEST(AssembleApp, RegistersTheFiveExtensionsInOrderThenTheMenuAndTheStartUpHook) {
  auto builder = assemble_app();
  std::vector<std::string> names;
  for (const auto& plugin : builder.plugins) names.push_back(plugin.name);
  // Single instance first: a second launch hands over before any other extension starts.
  EXPECT_EQ(names, (std::vector<std::string>{"single-instance", "ocr", "opener", "window-state",
                                             "deep-link"}));

  const auto& ocr = builder.plugins.at(1);
  EXPECT_TRUE(holds(ocr.handle_command, &ocr::ocr_invoke_handler));
  EXPECT_FALSE(ocr.initialize);
  EXPECT_TRUE(ocr.page_scripts.empty());
  EXPECT_FALSE(ocr.on_window_created || ocr.on_window_closing || ocr.on_exit);

  EXPECT_TRUE(holds(builder.menu_builder, &build_menu));
  ASSERT_EQ(builder.menu_event_handlers.size(), 1u);
  EXPECT_TRUE(holds(builder.menu_event_handlers.front(), &handle_menu_event));
  EXPECT_TRUE(holds(builder.setup, &setup));
}

}  // namespace
}  // namespace tamrok_desktop
