/*
 * Decides which grants of an access table let a caller run a command. check_access refuses at once
 * when the command is denied, then keeps each allowed grant whose origin fits the caller and whose
 * webview or window patterns match the call's labels; if none is kept, it refuses with the same
 * text. A remote grant fits only through url_pattern_matches, which compares the scheme and port
 * exactly and matches the host and path as fnmatch globs.
 */
#include "shell/access_check.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <boost/url/parse.hpp>
#include <cctype>

#include "shell/ascii.hpp"

namespace shell {

namespace {

using tamrok_desktop::CommandGrant;
using tamrok_desktop::LabelPattern;
using tamrok_desktop::LocalOrigin;
using tamrok_desktop::RemoteOrigin;

bool glob_matches(std::string_view glob, std::string_view text) {
  return ::fnmatch(std::string(glob).c_str(), std::string(text).c_str(), 0) == 0;
}

bool origin_matches(const CommandGrant& grant, const Caller& caller) {
  if (std::holds_alternative<LocalOrigin>(grant.origin)) {
    // A local grant fits only a local caller; a remote or unknown caller is refused by it.
    return std::holds_alternative<LocalCaller>(caller);
  }
  // Null for local and unknown callers, so a remote grant fits only a remote caller.
  auto* remote = std::get_if<RemoteCaller>(&caller);
  return remote &&
         url_pattern_matches(std::get<RemoteOrigin>(grant.origin).url_pattern, remote->url);
}

bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [&](auto& pattern) { return pattern.matches(label); });
}

}  // namespace

std::string not_allowed_text(std::string_view command_key) {
  return "Command " + std::string(command_key) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

bool url_pattern_matches(std::string_view pattern, const boost::urls::url_view& url) {
  auto parsed = boost::urls::parse_absolute_uri(pattern);
  if (!parsed) return false;
  if (ascii_lower(parsed->scheme()) != ascii_lower(url.scheme())) return false;
  if (parsed->port() != url.port()) return false;
  // A host glob never reaches past the host, so "*.example.com" cannot match
  // "evil.test/x.example.com".
  if (!glob_matches(ascii_lower(parsed->encoded_host()), ascii_lower(url.encoded_host())))
    return false;
  auto path =
      parsed->encoded_path().empty() ? std::string("/") : std::string(parsed->encoded_path());
  auto url_path = url.encoded_path().empty() ? std::string("/") : std::string(url.encoded_path());
  return glob_matches(path, url_path);
}

Result<std::vector<CommandGrant>> check_access(const tamrok_desktop::AccessTable& table,
                                               const AccessQuery& query) {
  auto key = std::string(query.command_key);
  // A deny entry wins even when an allow entry exists for the same key.
  if (table.denied_commands.contains(key)) return fail(not_allowed_text(key));
  std::vector<CommandGrant> applying;
  if (auto found = table.allowed_commands.find(key); found != table.allowed_commands.end()) {
    for (auto& grant : found->second) {
      if (!origin_matches(grant, query.caller)) continue;
      // Either label list may match; an empty list matches nothing.
      if (any_matches(grant.webviews, query.webview_label) ||
          any_matches(grant.windows, query.window_label)) {
        applying.push_back(grant);
      }
    }
  }
  if (applying.empty()) return fail(not_allowed_text(key));
  return applying;
}

}  // namespace shell
