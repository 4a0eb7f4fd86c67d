#include "src/zoom_state.hpp"

namespace tamrok_desktop {

void apply_zoom(const shell::ShellApp&, std::optional<ZoomAction>) {}

}  // namespace tamrok_desktop
