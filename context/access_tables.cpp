#include "context/access_tables.hpp"

namespace tamrok_desktop {

// Filled in with the access work; until then nothing is granted.
std::vector<Capability> parse_capabilities(std::string_view) { return {}; }
std::map<std::string, PluginPermissions> build_manifests() { return {}; }
AccessTable build_access_table(const std::vector<Capability>&,
                               const std::map<std::string, PluginPermissions>&) {
  return {};
}

}  // namespace tamrok_desktop
