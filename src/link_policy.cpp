#include "src/link_policy.hpp"

namespace tamrok_desktop {

bool is_internal_url(const boost::urls::url&, const boost::urls::url&) { return true; }
void open_external(const shell::ShellApp&, const boost::urls::url&) {}
shell::NavigationHandler navigation_policy(shell::ShellApp, boost::urls::url) {
  return [](const boost::urls::url&) { return true; };
}
shell::NewWindowHandler new_window_policy(shell::ShellApp) {
  return [](const boost::urls::url&, const shell::WindowFeatures&) {
    return shell::NewWindowResponse::Deny;
  };
}
shell::DownloadHandler download_policy(boost::urls::url) {
  return [](const shell::DownloadEvent&) { return false; };
}

}  // namespace tamrok_desktop
