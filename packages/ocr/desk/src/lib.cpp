#include "packages/ocr/desk/src/lib.hpp"

namespace ocr {

bool ocr_invoke_handler(shell::CommandRequest) { return false; }

shell::ShellPlugin ocr_plugin() {
  auto plugin = shell::new_plugin("ocr", ocr_invoke_handler);
  if (!plugin) shell::fatal(plugin.error().text);
  return std::move(*plugin);
}

}  // namespace ocr
