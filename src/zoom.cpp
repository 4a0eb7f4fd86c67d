#include "src/zoom.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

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

namespace {

// Closes a file descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The whole file when it is a regular file of at most MAX_ZOOM_FILE_SIZE bytes. Other kinds
// (directories, FIFOs, devices) are refused without reading, so nothing here can block or run long.
std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    auto got = ::read(file.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    if (text.size() + static_cast<std::size_t>(got) > MAX_ZOOM_FILE_SIZE) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

std::optional<std::size_t> FileZoomStore::load() const {
  auto text = read_small_file(path);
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
