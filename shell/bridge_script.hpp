// The page side of the command bridge.
#pragma once

#include <string>
#include <string_view>

#include "shell/invoke_key.hpp"

namespace shell {

// The name of the custom URI scheme the bridge serves.
inline constexpr const char* BRIDGE_SCHEME = "desk-ipc";
// The script-message handler the fallback path posts to.
inline constexpr const char* BRIDGE_MESSAGE_HANDLER = "deskIpc";
// The operating system the bridge reports to pages.
inline constexpr const char* BRIDGE_OS_NAME = "linux";

// The script that gives every frame `window.__DESK_BRIDGE__.invoke(command, payload, {headers})`.
// The key stays inside the script's closure; the fallback message carries it only from a top
// frame whose origin is `app_origin`.
std::string make_bridge_script(const InvokeKey& key, std::string_view app_origin);

}  // namespace shell
