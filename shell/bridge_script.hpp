// The page side of the command bridge.
#pragma once

#include <string>

#include "shell/invoke_key.hpp"

namespace shell {

// The name of the custom URI scheme the bridge serves.
inline constexpr const char* BRIDGE_SCHEME = "desk-ipc";
// The script-message handler the fallback path posts to.
inline constexpr const char* BRIDGE_MESSAGE_HANDLER = "deskIpc";

std::string make_bridge_script(const InvokeKey& key);

}  // namespace shell
