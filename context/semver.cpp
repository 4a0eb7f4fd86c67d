/*
 * Parses and prints semantic versions. parse_semver cuts the build part at the first "+", then the
 * pre-release at the first "-" of what remains, then reads exactly three dot-separated numbers.
 * For example, "1.2.3-rc.1+exp.05" gives 1, 2 and 3, with pre "rc.1" and build "exp.05".
 * Pre-release numbers may not have leading zeros; build identifiers may. to_string writes the same
 * form back and adds "-" and "+" only for non-empty parts.
 */
#include "context/semver.hpp"

#include <charconv>

namespace tamrok_desktop {

namespace {

bool numeric_part(std::string_view text, std::uint64_t& out) {
  // Refuses "" and "01" but not "0"; from_chars then refuses signs, other characters and values
  // above 2^64-1.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size();
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty. In a pre-release, an identifier of
// digits alone is a number and has no leading zero.
bool identifiers(std::string_view text, bool numbers_without_leading_zeros) {
  while (true) {
    auto dot = text.find('.');
    auto identifier = text.substr(0, dot);
    if (identifier.empty()) return false;
    bool digits_only = true;
    for (char c : identifier) {
      if (!is_digit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-') {
        return false;
      }
      digits_only = digits_only && is_digit(c);
    }
    // Applies only in a pre-release: "rc.01" is refused, while "rc.0a" and "rc.0" are not.
    if (numbers_without_leading_zeros && digits_only && identifier.size() > 1 &&
        identifier[0] == '0') {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  auto invalid = std::unexpected("invalid version \"" + std::string(text) + "\"");
  SemVer version;
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build = text.substr(plus + 1);
    if (!identifiers(version.build, false)) return invalid;
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre = text.substr(dash + 1);
    if (!identifiers(version.pre, true)) return invalid;
    text = text.substr(0, dash);
  }
  auto first = text.find('.');
  // With one dot, second stays at npos and the version is refused. With a third dot, "3.4" is left
  // as the patch, which numeric_part refuses.
  auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return invalid;
  if (!numeric_part(text.substr(0, first), version.major) ||
      !numeric_part(text.substr(first + 1, second - first - 1), version.minor) ||
      !numeric_part(text.substr(second + 1), version.patch)) {
    return invalid;
  }
  return version;
}

std::string to_string(const SemVer& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.pre.empty()) text += "-" + version.pre;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

}  // namespace tamrok_desktop
