// Single instance: a second launch hands its working folder and arguments to the running
// instance over a local socket and exits.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/plugin.hpp"

namespace shell {

using SecondLaunchCallback = std::function<void(const ShellApp&, std::vector<std::string> arguments,
                                                std::string working_dir)>;

ShellPlugin single_instance_plugin(SecondLaunchCallback on_second_launch);

}  // namespace shell
