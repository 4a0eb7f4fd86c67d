// Window state: remembers each window's size, position and states across runs.
#pragma once

#include <cstdint>
#include <string>

#include "shell/plugin.hpp"

namespace shell {

enum StateFlags : std::uint32_t {
  STATE_SIZE = 1,
  STATE_POSITION = 2,
  STATE_MAXIMIZED = 4,
  STATE_VISIBLE = 8,
  STATE_DECORATIONS = 16,
  STATE_FULLSCREEN = 32,
  STATE_ALL = 63,
};

struct WindowStateOptions {
  std::string filename = ".window-state.json";
  std::uint32_t flags = STATE_ALL;
};

ShellPlugin window_state_plugin(WindowStateOptions options = {});

}  // namespace shell
