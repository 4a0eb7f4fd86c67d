// Deep links: URLs of the program's schemes, from the launch arguments and from later launches.
#pragma once

#include <optional>
#include <vector>

#include <boost/url/url.hpp>

#include "shell/plugin.hpp"

namespace shell {

inline constexpr const char* DEEP_LINK_EVENT = "deep-link://new-url";

ShellPlugin deep_link_plugin();
// The links the program was opened with, as far as the extension holds them.
Result<std::optional<std::vector<boost::urls::url>>> current_deep_links(const ShellApp& app);
// Calls `listener` with the event "deep-link://new-url" (payload: a JSON array of URL strings).
EventId on_open_url(const ShellApp& app, EventListener listener);

}  // namespace shell
