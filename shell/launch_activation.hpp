// What a desktop launcher gives a program it starts so that the program's window may come in front
// of the one the user was working in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// Either part may be empty: the launcher gave none.
struct LaunchActivation {
  // X11: DESKTOP_STARTUP_ID; its "_TIME<n>" suffix is the X server time of the launch.
  std::string startup_id;
  // Wayland: XDG_ACTIVATION_TOKEN, an xdg-activation token.
  std::string activation_token;

  bool empty() const { return startup_id.empty() && activation_token.empty(); }
  bool operator==(const LaunchActivation&) const = default;
};

inline constexpr std::size_t MAX_ACTIVATION_BYTES = 1024;

// A usable id or token: 1 to MAX_ACTIVATION_BYTES bytes, none of them a control character.
inline bool valid_activation_text(std::string_view text) {
  if (text.empty() || text.size() > MAX_ACTIVATION_BYTES) return false;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace shell
