// The page side of the command bridge.
#pragma once

#include <string>
#include <string_view>

#include "shell/invoke_key.hpp"

namespace shell {

// The name of the custom URI scheme the bridge serves.
inline constexpr const char* BRIDGE_SCHEME = "desk-ipc";
// The script-message handler the fallback path posts to (in the page's world and the bridge's).
inline constexpr const char* BRIDGE_MESSAGE_HANDLER = "deskIpc";
// The operating system the bridge reports to pages.
inline constexpr const char* BRIDGE_OS_NAME = "linux";
// The script world of the bridge's own: page scripts never see or change its globals.
inline constexpr const char* BRIDGE_SCRIPT_WORLD = "desk-bridge";

// The bridge's two page scripts.
//
// `page` runs in every frame, in the page's world, and gives it
// `window.__DESK_BRIDGE__.invoke(command, payload, {headers})`. It holds no key: it may run after
// page scripts have replaced what it uses. It hands each call to `keyed` over a message channel.
//
// `keyed` runs in the bridge's script world, only in documents whose address matches
// `keyed_url_pattern` (the app's scheme and host: the engine's patterns have no port) and which
// leave it at once unless their origin is the app's. It holds the key and makes the calls with
// its world's own functions. A frame without it calls through a same-origin parent's bridge, or
// posts a script message without a key (a caller the access table does not know).
struct BridgeScripts {
  std::string page;
  std::string keyed;              // "" when the pages have no web origin: no page is local then
  std::string keyed_url_pattern;  // "<scheme>://<host>/*" of the app's origin
};

BridgeScripts make_bridge_scripts(const InvokeKey& key, std::string_view app_origin);

}  // namespace shell
