/*
 * Turns the configuration's capability JSON into Capability values and ends the process through
 * shell::fatal on the first entry that breaks a rule. parse_capabilities requires a top-level
 * array and runs capability_from on each entry in order. capability_from checks the identifier and
 * compiles each window and web-view glob with LabelPattern::compile, only to test it. It also
 * checks each permission with is_permission_identifier and maps the platform names. A missing
 * "identifier" or a field of the wrong JSON type raises a json exception, which parse_capabilities
 * reports as a fatal error too.
 */
#include <algorithm>
#include <string>

#include "context/access_tables.hpp"
#include "shell/error.hpp"

namespace tamrok_desktop {

namespace {

using nlohmann::json;

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool is_identifier_part(std::string_view part) {
  return !part.empty() && std::ranges::all_of(part, is_identifier_char);
}

// Platform names are matched exactly, case included: "macOS" and "iOS" are accepted, "macos" is
// not.
std::optional<Platform> parse_platform(std::string_view name) {
  if (name == "linux") return Platform::Linux;
  if (name == "macOS") return Platform::MacOS;
  if (name == "windows") return Platform::Windows;
  if (name == "android") return Platform::Android;
  if (name == "iOS") return Platform::IOS;
  return std::nullopt;
}

// An absent field gives an empty list; a present field that is not an array of strings throws.
std::vector<std::string> string_list(const json& entry, const char* field) {
  if (!entry.contains(field)) return {};
  return entry.at(field).get<std::vector<std::string>>();
}

[[noreturn]] void invalid(const std::string& capability, const std::string& what) {
  shell::fatal("capability \"" + capability + "\": " + what);
}

Capability capability_from(const json& entry) {
  Capability capability;
  capability.identifier = entry.at("identifier").get<std::string>();
  if (!is_identifier_part(capability.identifier)) {
    invalid(capability.identifier, "the identifier must be ASCII letters, digits and \"-\"");
  }
  capability.description = entry.value("description", std::string());
  // remote is assigned only when the key is present, so an absent key leaves it at its default
  // instead of an empty list.
  if (entry.contains("remote")) capability.remote = string_list(entry, "remote");
  // A missing "local" counts as true.
  capability.local = entry.value("local", true);
  capability.windows = string_list(entry, "windows");
  capability.webviews = string_list(entry, "webviews");
  for (auto& glob : capability.windows) {
    // The compiled pattern is dropped; the globs are kept as text.
    if (auto pattern = LabelPattern::compile(glob); !pattern) {
      invalid(capability.identifier, "windows: " + pattern.error());
    }
  }
  for (auto& glob : capability.webviews) {
    if (auto pattern = LabelPattern::compile(glob); !pattern) {
      invalid(capability.identifier, "webviews: " + pattern.error());
    }
  }
  capability.permissions = string_list(entry, "permissions");
  for (auto& permission : capability.permissions) {
    if (!is_permission_identifier(permission)) {
      invalid(capability.identifier, "invalid permission identifier \"" + permission + "\"");
    }
  }
  if (entry.contains("platforms")) {
    std::vector<Platform> platforms;
    for (auto& name : string_list(entry, "platforms")) {
      auto platform = parse_platform(name);
      if (!platform) invalid(capability.identifier, "unknown platform \"" + name + "\"");
      platforms.push_back(*platform);
    }
    capability.platforms = std::move(platforms);
  }
  return capability;
}

}  // namespace

bool is_permission_identifier(std::string_view identifier) {
  // "manifest:name" or "core:area:name".
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Splits on every colon and keeps empty pieces: "core:window:allow-close" gives three parts,
  // while "a::b" gives an empty middle part that the last check refuses.
  for (;;) {
    auto colon = identifier.find(':', start);
    parts.push_back(identifier.substr(start, colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 2 || parts.size() > 3) return false;
  // Three parts are allowed only under "core", so "opener:x:y" is refused.
  if (parts.size() == 3 && parts[0] != "core") return false;
  return std::ranges::all_of(parts, is_identifier_part);
}

std::vector<Capability> parse_capabilities(std::string_view json_text) {
  std::vector<Capability> capabilities;
  try {
    auto entries = json::parse(json_text);
    if (!entries.is_array()) shell::fatal("the capabilities are not a JSON array");
    for (auto& entry : entries) capabilities.push_back(capability_from(entry));
  } catch (const json::exception& error) {
    shell::fatal(std::string("invalid capability in the configuration: ") + error.what());
  }
  return capabilities;
}

}  // namespace tamrok_desktop
