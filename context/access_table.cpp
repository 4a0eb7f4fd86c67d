// Resolving the capabilities against the manifests into the table of grants per command key.
#include <algorithm>

#include "context/access_tables.hpp"
#include "shell/error.hpp"

namespace tamrok_desktop {

namespace {

using Manifests = std::map<std::string, PluginPermissions>;

// Compiles every glob in order. The first one that fails is fatal, with the capability's
// identifier in the message.
std::vector<LabelPattern> compile_all(const Capability& capability,
                                      const std::vector<std::string>& globs) {
  std::vector<LabelPattern> patterns;
  for (auto& glob : globs) {
    auto pattern = LabelPattern::compile(glob);
    if (!pattern) shell::fatal("capability \"" + capability.identifier + "\": " + pattern.error());
    patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

// An absent platform list applies everywhere.
bool applies_here(const Capability& capability) {
  return !capability.platforms || std::ranges::find(*capability.platforms, current_platform()) !=
                                      capability.platforms->end();
}

// One resolver serves a whole table build. next_scope_ keeps counting across capabilities, so
// scope ids are unique in the table and start at 1.
class Resolver {
 public:
  Resolver(const Manifests& manifests, AccessTable& table) : manifests_(manifests), table_(table) {}

  // windows_ and webviews_ point at locals of this call. They are valid only while resolve and
  // add_rule run inside it, and add_rule copies them into each grant.
  void grant(const Capability& capability) {
    if (!applies_here(capability)) return;
    auto windows = compile_all(capability, capability.windows);
    auto webviews = compile_all(capability, capability.webviews);
    origins_.clear();
    if (capability.local) origins_.emplace_back(LocalOrigin{});
    for (auto& url : capability.remote.value_or(std::vector<std::string>{})) {
      origins_.emplace_back(RemoteOrigin{url});
    }
    windows_ = &windows;
    webviews_ = &webviews;
    for (auto& permission : capability.permissions) resolve(capability, permission, 0);
  }

 private:
  // A permission identifier names a rule or a group of one manifest; a group's members are
  // named inside that manifest unless they carry their own manifest key.
  void resolve(const Capability& capability, std::string_view identifier, int depth) {
    // Splits at the last colon, so "core:window:default" gives manifest "core:window" and name
    // "default". A missing colon, an unknown manifest or a depth past 8 is fatal. The depth limit
    // stops cyclic or too deep group nesting.
    auto colon = identifier.rfind(':');
    auto manifest_key = identifier.substr(0, colon);
    auto name = identifier.substr(colon + 1);
    auto manifest = manifests_.find(std::string(manifest_key));
    if (colon == std::string_view::npos || manifest == manifests_.end() || depth > 8) {
      unknown(capability, identifier);
    }
    auto& permissions = manifest->second;
    const PermissionGroup* group = nullptr;
    // A group wins over a rule of the same name. "default" falls back to the named groups when the
    // manifest has no default group.
    if (name == "default" && permissions.default_group) {
      group = &*permissions.default_group;
    } else if (auto found = permissions.permission_groups.find(std::string(name));
               found != permissions.permission_groups.end()) {
      group = &found->second;
    }
    if (group) {
      for (auto& member : group->permissions) {
        // An unqualified member is looked up in the same manifest, so member "allow-read" of a
        // group in "fs" becomes "fs:allow-read".
        auto qualified = member.find(':') == std::string::npos
                             ? std::string(manifest_key) + ":" + member
                             : member;
        resolve(capability, qualified, depth + 1);
      }
      return;
    }
    auto rule = permissions.permissions.find(std::string(name));
    if (rule == permissions.permissions.end()) unknown(capability, identifier);
    add_rule(extension_of_manifest(manifest_key), rule->second);
  }

  // Each time a scoped rule is reached, it gets a new scope id, even when the same rule is reached
  // twice.
  void add_rule(std::string_view extension, const PermissionRule& rule) {
    std::optional<std::uint64_t> scope;
    if (rule.scope_allow || rule.scope_deny) {
      scope = next_scope_++;
      table_.command_scopes[*scope] = ScopeValues{rule.scope_allow.value_or(std::vector<Json>{}),
                                                  rule.scope_deny.value_or(std::vector<Json>{})};
    }
    auto key = [&](const std::string& command) {
      // For example, extension "window" and command "close" give "plugin:window|close".
      return "plugin:" + std::string(extension) + "|" + command;
    };
    for (auto& origin : origins_) {
      CommandGrant grant{origin, *windows_, *webviews_, scope};
      for (auto& command : rule.allowed_commands)
        table_.allowed_commands[key(command)].push_back(grant);
      for (auto& command : rule.denied_commands)
        table_.denied_commands[key(command)].push_back(grant);
    }
  }

  [[noreturn]] void unknown(const Capability& capability, std::string_view identifier) {
    shell::fatal("capability \"" + capability.identifier + "\": permission \"" +
                 std::string(identifier) + "\" names no rule or group");
  }

  const Manifests& manifests_;
  AccessTable& table_;
  std::vector<GrantOrigin> origins_;
  const std::vector<LabelPattern>* windows_ = nullptr;
  const std::vector<LabelPattern>* webviews_ = nullptr;
  std::uint64_t next_scope_ = 1;
};

}  // namespace

// "core:window" gives "window". Keys without the "core:" prefix are returned unchanged.
std::string_view extension_of_manifest(std::string_view manifest_key) {
  if (manifest_key.starts_with("core:")) manifest_key.remove_prefix(5);
  return manifest_key;
}

// Capabilities are resolved in order, and their grants are appended to the same table.
AccessTable build_access_table(const std::vector<Capability>& capabilities,
                               const Manifests& manifests) {
  AccessTable table;
  Resolver resolver(manifests, table);
  for (auto& capability : capabilities) resolver.grant(capability);
  return table;
}

}  // namespace tamrok_desktop
