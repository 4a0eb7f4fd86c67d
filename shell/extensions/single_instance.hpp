// Single instance: a second launch hands its working folder and arguments to the running
// instance over a local socket and exits.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/launch_activation.hpp"
#include "shell/plugin.hpp"

namespace shell {

// Managed state an extension registers to be given each later launch's arguments on the main
// thread (the deep-link extension takes its links from them).
struct SecondLaunchArgumentsHook {
  std::function<void(const ShellApp&, const std::vector<std::string>& arguments)> take;
};

using SecondLaunchCallback =
    std::function<void(const ShellApp&, std::vector<std::string> arguments, std::string working_dir,
                       LaunchActivation activation)>;

// Listens on "{}_si.sock" in the runtime folder and calls `on_second_launch` on a runtime worker
// for each later launch; a later launch hands over to it, with the id or token its launcher gave
// it (read from the environment when the extension is made), and exits with status 0.
ShellPlugin single_instance_plugin(SecondLaunchCallback on_second_launch);

}  // namespace shell
