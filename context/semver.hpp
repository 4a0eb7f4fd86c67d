// Semantic versions: major.minor.patch with optional pre-release and build parts.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tamrok_desktop {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // without the leading "-"
  std::string build;  // without the leading "+"
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

std::expected<SemVer, std::string> parse_semver(std::string_view text);
std::string to_string(const SemVer& version);

}  // namespace tamrok_desktop
