// Access-control records: what a capability grants, the manifests of the extensions and core
// areas, and the resolved table the command bridge checks every page command against.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "context/label_pattern.hpp"

namespace tamrok_desktop {

using Json = nlohmann::json;

// Matched against the platform lists of capabilities and rules.
enum class Platform { Linux, MacOS, Windows, Android, IOS };

// The platform this program is built for.
constexpr Platform current_platform() {
  // Always Linux, so the resolver skips any capability whose platform list leaves Linux out.
  return Platform::Linux;
}

// local set means the grants also apply to the local origin, and each entry of remote adds a
// remote one. windows and webviews are label globs, compiled into LabelPattern when resolved. An
// absent platforms list means every platform.
struct Capability {
  std::string identifier;
  std::string description;
  std::optional<std::vector<std::string>> remote;  // URL patterns
  bool local = true;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<std::string> permissions;
  std::optional<std::vector<Platform>> platforms;
};

// Command names appear here without their key prefix. Setting either scope list makes the resolver
// give each use of the rule a scope id.
struct PermissionRule {
  std::string identifier;
  std::optional<std::uint64_t> version;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<Json>> scope_allow;
  std::optional<std::vector<Json>> scope_deny;
  std::optional<std::vector<Platform>> platforms;
};

struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

// default_group is what a permission named "default" reaches first.
struct PluginPermissions {
  std::optional<PermissionGroup> default_group;
  std::map<std::string, PermissionRule> permissions;
  std::map<std::string, PermissionGroup> permission_groups;
  std::optional<Json> global_scope_schema;
};

struct LocalOrigin {};
struct RemoteOrigin {
  std::string url_pattern;
};
using GrantOrigin = std::variant<LocalOrigin, RemoteOrigin>;

// One grant is made per origin of a capability for each command of a rule. scope, when set, keys
// AccessTable::command_scopes.
struct CommandGrant {
  GrantOrigin origin;
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  std::optional<std::uint64_t> scope;
};

struct ScopeValues {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

// The command maps are keyed "plugin:<extension>|<command>", each holding every grant for that key
// in capability order.
struct AccessTable {
  std::map<std::string, std::vector<CommandGrant>> allowed_commands;
  std::map<std::string, std::vector<CommandGrant>> denied_commands;
  std::map<std::uint64_t, ScopeValues> command_scopes;
  std::map<std::string, ScopeValues> global_scopes;
};

}  // namespace tamrok_desktop
