// Runs one piece of start-up work on its own thread with a large stack, and waits for it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "context/app_context.hpp"

namespace tamrok_desktop {

inline constexpr std::size_t STARTUP_STACK_SIZE = 8 * 1024 * 1024;

// Builds the context on a thread of `stack_size` bytes named `name` and joins it. Every failure
// is a fatal stop (status 101).
AppContext run_startup_thread(std::function<AppContext()> body, const std::string& name,
                              std::size_t stack_size);

}  // namespace tamrok_desktop
