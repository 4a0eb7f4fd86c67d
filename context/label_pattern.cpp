#include "context/label_pattern.hpp"

#include <fnmatch.h>

namespace tamrok_desktop {

namespace {

// The end of the "[...]" class that opens at `open`, read as fnmatch reads it: "!" or "^" first
// negates, a "]" right after that is a member, a backslash takes the next character as it is.
// npos when the class is never closed.
std::size_t class_end(std::string_view glob, std::size_t open) {
  auto at = open + 1;
  if (at < glob.size() && (glob[at] == '!' || glob[at] == '^')) ++at;
  if (at < glob.size() && glob[at] == ']') ++at;
  for (; at < glob.size(); ++at) {
    if (glob[at] == '\\') {
      ++at;
    } else if (glob[at] == ']') {
      return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::expected<LabelPattern, std::string> LabelPattern::compile(std::string_view glob) {
  // Every "[" class must be closed and hold at least one member ("[]" and "[!]" are unclosed
  // classes whose first member is "]"); fnmatch would otherwise take the "[" literally.
  for (std::size_t at = 0; at < glob.size(); ++at) {
    if (glob[at] == '\\') {
      ++at;
    } else if (glob[at] == '[') {
      at = class_end(glob, at);
      if (at == std::string_view::npos) {
        return std::unexpected("invalid label pattern \"" + std::string(glob) + "\"");
      }
    }
  }
  return LabelPattern(std::string(glob));
}

bool LabelPattern::matches(std::string_view label) const {
  return ::fnmatch(glob_.c_str(), std::string(label).c_str(), 0) == 0;
}

}  // namespace tamrok_desktop
