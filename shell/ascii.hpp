// ASCII case folding, independent of the process locale (GTK sets one at start-up).
#pragma once

#include <string>
#include <string_view>

namespace shell {

inline char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (auto& c : lowered) c = ascii_lower(c);
  return lowered;
}

}  // namespace shell
