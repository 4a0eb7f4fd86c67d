#include "context/label_pattern.hpp"

#include <fnmatch.h>

namespace tamrok_desktop {

std::expected<LabelPattern, std::string> LabelPattern::compile(std::string_view glob) {
  // A "[" class must be closed; fnmatch would otherwise take "[" literally.
  int depth = 0;
  for (std::size_t i = 0; i < glob.size(); ++i) {
    if (glob[i] == '\\') {
      ++i;
    } else if (glob[i] == '[') {
      ++depth;
    } else if (glob[i] == ']' && depth > 0) {
      --depth;
    }
  }
  if (depth != 0) return std::unexpected("invalid label pattern \"" + std::string(glob) + "\"");
  return LabelPattern(std::string(glob));
}

bool LabelPattern::matches(std::string_view label) const {
  return ::fnmatch(glob_.c_str(), std::string(label).c_str(), 0) == 0;
}

}  // namespace tamrok_desktop
