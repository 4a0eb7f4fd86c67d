#include "shell/launch_activation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

TEST(LaunchActivation, EachDisplayTakesWhatItsWindowManagerReads) {
  struct Case {
    LaunchActivation activation;
    DisplayKind display;
    std::string expected;
  };
  const std::string x_id = "gnome-shell/Merva Lune/1234-0-host_TIME5678";
  const std::string token = "0f8e7c2a-51d3-4a44-9d8a-6a1b5b7c9e10_TIME0";
  for (const auto& [activation, display, expected] : std::vector<Case>{
           {{x_id, ""}, DisplayKind::x11, x_id},
           {{"", token}, DisplayKind::x11, ""},
           {{x_id, token}, DisplayKind::x11, x_id},
           {{"", token}, DisplayKind::wayland, token},
           // GLib before 2.76 hands the token in DESKTOP_STARTUP_ID alone, on Wayland too.
           {{token, ""}, DisplayKind::wayland, token},
           {{x_id, token}, DisplayKind::wayland, token},
           {{"", ""}, DisplayKind::wayland, ""},
           {{x_id, token}, DisplayKind::other, ""},
       }) {
    EXPECT_EQ(activation_for(activation, display), expected)
        << static_cast<int>(display) << " " << activation.startup_id << " | "
        << activation.activation_token;
  }
}

}  // namespace
}  // namespace shell
