// The access check: which grants of the resolved access table let a page call a command.
#pragma once

#include <boost/url/url.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "context/access.hpp"
#include "shell/error.hpp"

namespace shell {

// A page with the app URL's origin.
struct LocalCaller {};
// A page of another origin, with its URL.
struct RemoteCaller {
  boost::urls::url url;
};
// A caller whose page is not known; no grant applies to it.
struct UnknownCaller {};
using Caller = std::variant<LocalCaller, RemoteCaller, UnknownCaller>;

struct AccessQuery {
  std::string_view command_key;  // "plugin:<extension>|<command>"
  std::string_view window_label;
  std::string_view webview_label;
  Caller caller;
};

// The grants that apply, or the refusal text "Command {} not allowed by ACL".
Result<std::vector<tamrok_desktop::CommandGrant>> check_access(
    const tamrok_desktop::AccessTable& table, const AccessQuery& query);

std::string not_allowed_text(std::string_view command_key);
std::string not_found_text(std::string_view command);

// A remote URL pattern: scheme and port exact, host and path as globs ("https://*.example.com/*").
bool url_pattern_matches(std::string_view pattern, const boost::urls::url_view& url);

}  // namespace shell
