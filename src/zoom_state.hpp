// The shared zoom level and the actions of the View menu.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "shell/app.hpp"
#include "src/zoom.hpp"

namespace tamrok_desktop {

struct ZoomState {
  ZoomState(std::unique_ptr<ZoomStore> store, std::size_t level)
      : store(std::move(store)), level(level) {}
  std::unique_ptr<ZoomStore> store;
  std::size_t level;  // guarded by lock
  std::mutex lock;
};

enum class ZoomAction { In, Out, Actual };

// No action: reload every web view. Otherwise step the level, zoom every web view, save.
void apply_zoom(const shell::ShellApp& app, std::optional<ZoomAction> action);

}  // namespace tamrok_desktop
