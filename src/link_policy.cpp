/*
 * Decides which URLs the main window may show: its own origin, the listed hosts, and the listed
 * domains with every host below them. Any other navigation is refused and its URL goes to the
 * system when it is http, https or mailto. New windows are always refused the same way, and a
 * download is allowed only as a blob URL of the app's origin.
 */
#include "src/link_policy.hpp"

#include <algorithm>

#include "shell/extensions/opener.hpp"
#include "shell/url.hpp"

namespace tamrok_desktop {

bool is_internal_url(const boost::urls::url& app_url, const boost::urls::url& url) {
  if (shell::url_origin(url) == shell::url_origin(app_url)) return true;
  auto host = shell::url_host(url);
  if (!host) return false;
  if (std::ranges::find(ALLOWED_HOSTS, *host) != ALLOWED_HOSTS.end()) return true;
  return std::ranges::any_of(ALLOWED_DOMAINS, [&](std::string_view domain) {
    // A domain matches itself or a host ending in a dot and the domain: "a.hcaptcha.com" matches,
    // "xhcaptcha.com" does not.
    return *host == domain || (host->size() > domain.size() && host->ends_with(domain) &&
                               (*host)[host->size() - domain.size() - 1] == '.');
  });
}

void open_external(const shell::ShellApp& app, const boost::urls::url& url) {
  auto scheme = shell::url_scheme(url);
  // Other schemes are dropped without anything being opened.
  if (scheme != "http" && scheme != "https" && scheme != "mailto") return;
  [[maybe_unused]] auto dropped = shell::open_url_in_system(app, std::string(url.buffer()));
}

shell::NavigationHandler navigation_policy(shell::ShellApp app, boost::urls::url app_url) {
  return [app = std::move(app), app_url = std::move(app_url)](const boost::urls::url& url) {
    bool allowed = is_internal_url(app_url, url);
    if (!allowed) open_external(app, url);
    return allowed;
  };
}

shell::NewWindowHandler new_window_policy(shell::ShellApp app) {
  return [app = std::move(app)](const boost::urls::url& url, const shell::WindowFeatures&) {
    open_external(app, url);
    return shell::NewWindowResponse::Deny;
  };
}

shell::DownloadHandler download_policy(boost::urls::url app_url) {
  return [app_url = std::move(app_url)](const shell::DownloadEvent& event) {
    const auto* request = std::get_if<shell::DownloadRequested>(&event);
    if (request == nullptr) return true;  // the end of a download
    return shell::url_scheme(request->url) == "blob" &&
           shell::url_origin(request->url) == shell::url_origin(app_url);
  };
}

}  // namespace tamrok_desktop
