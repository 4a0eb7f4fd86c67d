// Fuzz target: the window-state file reader. Whatever it reads, writing that back and reading it
// again gives the same windows, and every saved size is within the reader's bounds.
#include "shell/extensions/window_state.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto saved = shell::parse_window_state(text);
  for (auto& [label, window] : saved) {
    const auto& g = window.geometry;
    if (g.width < 1 || g.width > shell::MAX_SAVED_SIDE) std::abort();
    if (g.height < 1 || g.height > shell::MAX_SAVED_SIDE) std::abort();
    if (!window.has_position && (g.x != 0 || g.y != 0)) std::abort();
  }
  auto written = shell::window_state_text(saved);
  auto again = shell::parse_window_state(written);
  if (again.size() != saved.size()) std::abort();
  if (shell::window_state_text(again) != written) std::abort();
  return 0;
}
