// What a desktop launcher gives a program it starts so that the program's window may come in front
// of the one the user was working in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// Either part may be empty: the launcher gave none.
struct LaunchActivation {
  // DESKTOP_STARTUP_ID. On X11 a startup id, whose "_TIME<n>" suffix is the X server time of the
  // launch; on Wayland, from launchers on GLib before 2.76 (GNOME Shell, file managers, GIO), the
  // xdg-activation token.
  std::string startup_id;
  // XDG_ACTIVATION_TOKEN: an xdg-activation token (Wayland).
  std::string activation_token;

  bool empty() const { return startup_id.empty() && activation_token.empty(); }
  bool operator==(const LaunchActivation&) const = default;
};

enum class DisplayKind { x11, wayland, other };

// The part of `activation` that the display's window manager takes; empty when there is none.
// On Wayland the token, else what the launcher put in DESKTOP_STARTUP_ID: launchers on GLib
// before 2.76 hand the token only there (GTK reads it so for a window it opens at start-up).
inline std::string_view activation_for(const LaunchActivation& activation, DisplayKind display) {
  switch (display) {
    case DisplayKind::x11:
      return activation.startup_id;
    case DisplayKind::wayland:
      return activation.activation_token.empty() ? activation.startup_id
                                                 : activation.activation_token;
    case DisplayKind::other:
      break;
  }
  return {};
}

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
