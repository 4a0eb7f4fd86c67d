// Starting a helper program detached from this process.
#pragma once

#include <string>
#include <vector>

#include "shell/error.hpp"

namespace shell {

// Starts `program` (looked up on PATH) with `arguments` as its argv, each passed as it is (no
// shell), in a session of its own, with standard input and output on /dev/null and no other
// descriptor inherited. An intermediate child is reaped at once, so the program is never left a
// zombie of ours. Fails only when the program cannot be started.
Result<> spawn_detached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace shell
