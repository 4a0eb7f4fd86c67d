// What a second launch hands to the running instance: its working folder and arguments, written
// as the folder, two NUL bytes, and the arguments separated by two NUL bytes. The id or token its
// launcher gave it, when there is one, goes before the folder as fields "\0NAME=VALUE\0", NAME
// being DESKTOP_STARTUP_ID or XDG_ACTIVATION_TOKEN; a message without them reads as before.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/launch_activation.hpp"

namespace shell {

inline constexpr std::size_t MAX_HAND_OFF_BYTES = 256 * 1024;

struct SecondLaunch {
  std::string working_dir;
  std::vector<std::string> arguments;
  LaunchActivation activation;
};

// Writes only the activation parts that valid_activation_text accepts.
std::string hand_off_message(const SecondLaunch& launch);
// Nothing for a message without the separator or with a stray NUL, or with a field that is
// unknown, repeated or not valid_activation_text. A message ending right after the folder
// carries no arguments.
std::optional<SecondLaunch> parse_hand_off(std::string_view message);

// "{}_si.sock", {} being the identifier with every "." and "-" written "_".
std::string single_instance_socket_name(std::string_view identifier);

// This process's arguments after the program name, from /proc/self/cmdline.
std::vector<std::string> launch_arguments();
// The NUL-terminated strings of a command line, the program name dropped.
std::vector<std::string> split_command_line(std::string_view cmdline);
// What this process's launcher put in its environment (DESKTOP_STARTUP_ID,
// XDG_ACTIVATION_TOKEN). Read it before the toolkit starts: GTK takes both out of the environment.
LaunchActivation launcher_activation();

}  // namespace shell
