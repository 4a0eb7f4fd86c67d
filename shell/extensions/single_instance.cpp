#include "shell/extensions/single_instance.hpp"

namespace shell {

ShellPlugin single_instance_plugin(SecondLaunchCallback) {
  ShellPlugin plugin;
  plugin.name = "single-instance";
  return plugin;
}

}  // namespace shell
