// Glob patterns for window and web-view labels ("main", "main-*", "win?").
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tamrok_desktop {

class LabelPattern {
 public:
  // Refuses a pattern that fnmatch would read otherwise than it is written (an unclosed "[" class)
  // or that matches nothing (an unknown "[:name:]" class, a backslash at the end).
  static std::expected<LabelPattern, std::string> compile(std::string_view glob);
  bool matches(std::string_view label) const;
  const std::string& text() const { return glob_; }

 private:
  explicit LabelPattern(std::string glob) : glob_(std::move(glob)) {}
  std::string glob_;
};

}  // namespace tamrok_desktop
