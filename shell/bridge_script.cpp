#include "shell/bridge_script.hpp"

namespace shell {

std::string make_bridge_script(const InvokeKey&) {
  // The bridge itself comes with the command-bridge work; until then pages get no bridge.
  return "";
}

}  // namespace shell
