// Which pages the main window may show, and what happens to everything else.
#pragma once

#include <array>
#include <string_view>

#include <boost/url/url.hpp>

#include "shell/window.hpp"

namespace tamrok_desktop {

// Hosts compared exactly with the URL's host; a host below one of them is not covered by this
// list.
inline constexpr std::array<std::string_view, 6> ALLOWED_HOSTS{
    "checkout.stripe.com", "billing.stripe.com", "js.stripe.com",
    "api.mervalune.com",   "appleid.apple.com",  "idmsa.apple.com"};
// Domains that cover themselves and every host below them, matched by is_internal_url with a dot
// before the suffix.
inline constexpr std::array<std::string_view, 4> ALLOWED_DOMAINS{"stripecdn.com", "stripe.network",
                                                                 "hcaptcha.com", "cdn-apple.com"};

bool is_internal_url(const boost::urls::url& app_url, const boost::urls::url& url);
void open_external(const shell::ShellApp& app, const boost::urls::url& url);

// The handler returns true to keep a navigation in the window; a refused URL goes to
// open_external.
shell::NavigationHandler navigation_policy(shell::ShellApp app, boost::urls::url app_url);
shell::NewWindowHandler new_window_policy(shell::ShellApp app);
shell::DownloadHandler download_policy(boost::urls::url app_url);

}  // namespace tamrok_desktop
