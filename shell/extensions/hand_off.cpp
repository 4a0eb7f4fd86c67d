/*
 * Writes and reads the hand-off message between launches, and reads this process's arguments and
 * launcher activation. hand_off_message puts the activation fields first, then the folder and the
 * arguments. parse_hand_off strips those fields with take_activation and splits the rest on the
 * two-NUL separator. For example, folder "/home" and arguments {"a", "b"} give "/home\0\0a\0\0b".
 */
#include "shell/extensions/hand_off.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace shell {

namespace {

// The length is given, because a view built from the literal alone would stop at its first NUL and
// be empty.
constexpr std::string_view SEPARATOR{"\0\0", 2};
constexpr std::string_view STARTUP_ID = "DESKTOP_STARTUP_ID";
constexpr std::string_view ACTIVATION_TOKEN = "XDG_ACTIVATION_TOKEN";

void write_field(std::string& message, std::string_view name, std::string_view value) {
  if (!valid_activation_text(value)) return;
  message += '\0';
  message += name;
  message += '=';
  message += value;
  message += '\0';
}

// Takes the activation fields off the front of `message`. A message of the first form starts with
// its folder (no NUL) or, when the folder is empty, with the separator, so "\0" followed by
// another byte can only open a field.
bool take_activation(std::string_view& message, LaunchActivation& activation) {
  // Stops at the folder, or at the separator that an empty folder begins with.
  while (message.size() >= 2 && message[0] == '\0' && message[1] != '\0') {
    auto end = message.find('\0', 1);
    if (end == std::string_view::npos) return false;
    std::string_view field = message.substr(1, end - 1);
    message.remove_prefix(end + 1);
    auto equals = field.find('=');
    if (equals == std::string_view::npos) return false;
    std::string_view name = field.substr(0, equals);
    std::string_view value = field.substr(equals + 1);
    std::string* slot = name == STARTUP_ID         ? &activation.startup_id
                        : name == ACTIVATION_TOKEN ? &activation.activation_token
                                                   : nullptr;
    // A slot that already holds a value means the field came twice.
    if (slot == nullptr || !slot->empty() || !valid_activation_text(value)) return false;
    slot->assign(value);
  }
  return true;
}

std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::string hand_off_message(const SecondLaunch& launch) {
  std::string message;
  write_field(message, STARTUP_ID, launch.activation.startup_id);
  write_field(message, ACTIVATION_TOKEN, launch.activation.activation_token);
  message += launch.working_dir;
  message += SEPARATOR;
  for (std::size_t i = 0; i < launch.arguments.size(); ++i) {
    // Separators go only between arguments, so with no arguments the message ends right after the
    // folder's separator.
    if (i > 0) message += SEPARATOR;
    message += launch.arguments[i];
  }
  return message;
}

std::optional<SecondLaunch> parse_hand_off(std::string_view message) {
  LaunchActivation activation;
  if (!take_activation(message, activation)) return std::nullopt;
  auto split = message.find(SEPARATOR);
  if (split == std::string_view::npos) return std::nullopt;
  SecondLaunch launch{std::string(message.substr(0, split)), {}, std::move(activation)};
  // The first separator ends the folder, so a lone NUL before it is refused here.
  if (launch.working_dir.find('\0') != std::string::npos) return std::nullopt;
  std::string_view rest = message.substr(split + SEPARATOR.size());
  if (rest.empty()) return launch;
  for (;;) {
    auto end = rest.find(SEPARATOR);
    std::string_view argument = rest.substr(0, end);
    // A single NUL inside an argument is refused; only a pair can split arguments.
    if (argument.find('\0') != std::string_view::npos) return std::nullopt;
    launch.arguments.emplace_back(argument);
    if (end == std::string_view::npos) return launch;
    rest.remove_prefix(end + SEPARATOR.size());
  }
}

// For example, "org.my-app" becomes "org_my_app_si.sock".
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
    // A trailing NUL empties the view, so it adds no empty argument: "prog\0a\0" gives {"a"}.
    if (!program_name) arguments.emplace_back(cmdline.substr(0, end));
    program_name = false;
    if (end == std::string_view::npos) break;
    cmdline.remove_prefix(end + 1);
  }
  return arguments;
}

std::vector<std::string> launch_arguments() {
  // A file that cannot be read yields an empty string and so no arguments.
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string cmdline{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return split_command_line(cmdline);
}

LaunchActivation launcher_activation() {
  // The names come from literals, so their data() is NUL-terminated, as getenv needs.
  LaunchActivation activation{environment_value(STARTUP_ID.data()),
                              environment_value(ACTIVATION_TOKEN.data())};
  if (!valid_activation_text(activation.startup_id)) activation.startup_id.clear();
  if (!valid_activation_text(activation.activation_token)) activation.activation_token.clear();
  return activation;
}

}  // namespace shell
