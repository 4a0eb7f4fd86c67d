#include "shell/extensions/hand_off.hpp"

#include <fstream>
#include <iterator>

namespace shell {

namespace {
constexpr std::string_view SEPARATOR{"\0\0", 2};
}  // namespace

std::string hand_off_message(const SecondLaunch& launch) {
  std::string message = launch.working_dir;
  message += SEPARATOR;
  for (std::size_t i = 0; i < launch.arguments.size(); ++i) {
    if (i > 0) message += SEPARATOR;
    message += launch.arguments[i];
  }
  return message;
}

std::optional<SecondLaunch> parse_hand_off(std::string_view message) {
  auto split = message.find(SEPARATOR);
  if (split == std::string_view::npos) return std::nullopt;
  SecondLaunch launch{std::string(message.substr(0, split)), {}};
  if (launch.working_dir.find('\0') != std::string::npos) return std::nullopt;
  std::string_view rest = message.substr(split + SEPARATOR.size());
  if (rest.empty()) return launch;
  for (;;) {
    auto end = rest.find(SEPARATOR);
    std::string_view argument = rest.substr(0, end);
    if (argument.find('\0') != std::string_view::npos) return std::nullopt;
    launch.arguments.emplace_back(argument);
    if (end == std::string_view::npos) return launch;
    rest.remove_prefix(end + SEPARATOR.size());
  }
}

std::string single_instance_socket_name(std::string_view identifier) {
  std::string name(identifier);
  for (char& c : name) {
    if (c == '.' || c == '-') c = '_';
  }
  return name + "_si.sock";
}

std::vector<std::string> split_command_line(std::string_view cmdline) {
  std::vector<std::string> arguments;
  bool program_name = true;
  while (!cmdline.empty()) {
    auto end = cmdline.find('\0');
    if (!program_name) arguments.emplace_back(cmdline.substr(0, end));
    program_name = false;
    if (end == std::string_view::npos) break;
    cmdline.remove_prefix(end + 1);
  }
  return arguments;
}

std::vector<std::string> launch_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string cmdline{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return split_command_line(cmdline);
}

}  // namespace shell
