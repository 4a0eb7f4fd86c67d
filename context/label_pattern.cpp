#include "context/label_pattern.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <array>

namespace tamrok_desktop {

namespace {

// The character classes every locale has; fnmatch asks the locale for the name, so any other
// name would match nothing in one locale and something in another.
constexpr std::array<std::string_view, 12> CHARACTER_CLASSES{
    "alnum", "alpha", "blank", "cntrl", "digit", "graph",
    "lower", "print", "punct", "space", "upper", "xdigit",
};

// Where reading a pattern stopped: the position reached, or why the pattern is refused.
using Reading = std::expected<std::size_t, std::string>;

// A "[" at `open` inside a class. fnmatch reads "[:name:]" as a character class when lower-case
// letters and ":]" follow the "[:"; otherwise the "[" is an ordinary member. "[." and "[=" open a
// collating symbol and an equivalence class, whose meaning depends on the locale. Returns the
// position of the member's last character.
Reading bracket_member_end(std::string_view glob, std::size_t open) {
  auto kind = open + 1 < glob.size() ? glob[open + 1] : '\0';
  if (kind == '.' || kind == '=') {
    return std::unexpected("collating symbols and equivalence classes are not supported");
  }
  if (kind != ':') return open;
  auto end = open + 2;
  while (end < glob.size() && glob[end] >= 'a' && glob[end] <= 'z') ++end;
  if (glob.substr(end, 2) != ":]") return open;
  auto name = glob.substr(open + 2, end - open - 2);
  if (std::ranges::find(CHARACTER_CLASSES, name) == CHARACTER_CLASSES.end()) {
    return std::unexpected("unknown character class \"" + std::string(name) + "\"");
  }
  return end + 1;
}

// The end of the "[...]" class that opens at `open`, read as fnmatch reads it: "!" or "^" first
// negates, a "]" right after that is a member, a backslash takes the next character as it is, a
// "[:name:]" member holds its own "]". An unclosed class is refused: fnmatch would take its "["
// literally.
Reading class_end(std::string_view glob, std::size_t open) {
  auto at = open + 1;
  if (at < glob.size() && (glob[at] == '!' || glob[at] == '^')) ++at;
  if (at < glob.size() && glob[at] == ']') ++at;
  for (; at < glob.size(); ++at) {
    if (glob[at] == '\\') {
      ++at;
    } else if (glob[at] == '[') {
      auto member_end = bracket_member_end(glob, at);
      if (!member_end) return member_end;
      at = *member_end;
    } else if (glob[at] == ']') {
      return at;
    }
  }
  return std::unexpected("unclosed \"[\" class");
}

// The whole pattern: every class closed and sound, no backslash left without a character to take.
Reading pattern_end(std::string_view glob) {
  for (std::size_t at = 0; at < glob.size(); ++at) {
    if (glob[at] == '\\') {
      ++at;
      if (at == glob.size()) return std::unexpected("a backslash at the end escapes nothing");
    } else if (glob[at] == '[') {
      auto end = class_end(glob, at);
      if (!end) return end;
      at = *end;
    }
  }
  return glob.size();
}

}  // namespace

std::expected<LabelPattern, std::string> LabelPattern::compile(std::string_view glob) {
  // A pattern that fnmatch would read differently from its author (an unclosed class taken
  // literally) or that would match nothing is refused, so that a bad compiled-in pattern stops the
  // program at start-up instead of silently granting nothing.
  if (auto end = pattern_end(glob); !end) {
    return std::unexpected("invalid label pattern \"" + std::string(glob) + "\": " + end.error());
  }
  return LabelPattern(std::string(glob));
}

bool LabelPattern::matches(std::string_view label) const {
  return ::fnmatch(glob_.c_str(), std::string(label).c_str(), 0) == 0;
}

}  // namespace tamrok_desktop
