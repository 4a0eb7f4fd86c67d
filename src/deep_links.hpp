// Sign-in hand-off: deep links of the program's scheme become navigations of the main window.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <boost/url/url.hpp>

#include "shell/app.hpp"

namespace tamrok_desktop {

inline constexpr std::size_t MAX_TOKEN_LENGTH = 200;

bool is_valid_token(std::string_view text);
void handle_deep_links(const shell::ShellApp& app, const boost::urls::url& app_url,
                       const std::vector<std::string>& deep_link_schemes,
                       const std::vector<boost::urls::url>& urls);
// The listener of "deep-link://new-url", holding its own copies.
shell::EventListener deep_link_listener(shell::ShellApp app, boost::urls::url app_url,
                                        std::vector<std::string> deep_link_schemes);

}  // namespace tamrok_desktop
