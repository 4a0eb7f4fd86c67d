#include "shell/extensions/opener.hpp"

namespace shell {

ShellPlugin opener_plugin() {
  ShellPlugin plugin;
  plugin.name = "opener";
  return plugin;
}

Result<> open_url_in_system(const ShellApp&, const std::string&) { return fail("not available"); }

}  // namespace shell
