#include "src/zoom.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "shell/read_small_file.hpp"
#include "shell/replace_file.hpp"
#include "src/zoom_text.hpp"

namespace tamrok_desktop {

double zoom_factor(std::size_t level) {
  return ZOOM_LEVELS.at(level);
}

std::size_t nearest_zoom_index(double value) {
  // Far above the ladder the distances round to the same double, and the scan would pick a low
  // level; everything above the top is nearest to the top.
  if (value >= ZOOM_LEVELS.back()) return ZOOM_LEVELS.size() - 1;
  std::size_t best = 0;
  for (std::size_t i = 1; i < ZOOM_LEVELS.size(); ++i) {
    if (std::abs(ZOOM_LEVELS[best] - value) > std::abs(ZOOM_LEVELS[i] - value)) best = i;
  }
  return best;
}

std::optional<std::size_t> FileZoomStore::load() const {
  auto text = shell::read_small_file(path, MAX_ZOOM_FILE_SIZE);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  auto value = parse_decimal(trim_white_space(*text));
  if (!value) return std::nullopt;
  if (!std::isfinite(*value)) return DEFAULT_ZOOM_INDEX;
  return nearest_zoom_index(*value);
}

void FileZoomStore::save(std::size_t level) const {
  if (auto parent = path.parent_path(); !parent.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(parent, ignored);
  }
  char buffer[32];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, zoom_factor(level), std::chars_format::fixed);
  if (ec != std::errc()) return;
  shell::replace_file(path, std::string_view(buffer, end));
}

}  // namespace tamrok_desktop
