// The product's capabilities, the fourteen access manifests and the resolved access table.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "context/access.hpp"

namespace tamrok_desktop {

// The capabilities compiled in from config/capabilities/; an invalid one is fatal.
std::vector<Capability> parse_capabilities(std::string_view json_text);
// "manifest:name" or "core:area:name", each part ASCII letters, digits and "-".
bool is_permission_identifier(std::string_view identifier);
// The manifests, keyed by manifest key.
std::map<std::string, PluginPermissions> build_manifests();
// The grants that the capabilities give on this platform. A permission that names no rule or group
// of the manifests is fatal.
AccessTable build_access_table(const std::vector<Capability>& capabilities,
                               const std::map<std::string, PluginPermissions>& manifests);
// The extension a manifest key stands for: "core:window" is the core area "window".
std::string_view extension_of_manifest(std::string_view manifest_key);

}  // namespace tamrok_desktop
