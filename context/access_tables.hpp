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
// The manifests, keyed by manifest key.
std::map<std::string, PluginPermissions> build_manifests();
// The grants that the capabilities give on this platform.
AccessTable build_access_table(const std::vector<Capability>& capabilities,
                               const std::map<std::string, PluginPermissions>& manifests);

}  // namespace tamrok_desktop
