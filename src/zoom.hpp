// The zoom ladder and the zoom file.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>

namespace tamrok_desktop {

inline constexpr std::array<double, 13> ZOOM_LEVELS{0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                                    1.25, 1.5,  1.75, 2.0, 2.5, 3.0};
inline constexpr std::size_t DEFAULT_ZOOM_INDEX = 5;

// A zoom file longer than this is not read (it holds nothing usable in practice).
inline constexpr std::size_t MAX_ZOOM_FILE_SIZE = 64 * 1024;

double zoom_factor(std::size_t level);
std::size_t nearest_zoom_index(double value);

class ZoomStore {
 public:
  virtual ~ZoomStore() = default;
  virtual std::optional<std::size_t> load() const = 0;
  virtual void save(std::size_t level) const = 0;
};

class FileZoomStore : public ZoomStore {
 public:
  explicit FileZoomStore(std::filesystem::path path) : path(std::move(path)) {}
  std::optional<std::size_t> load() const override;
  void save(std::size_t level) const override;

  const std::filesystem::path path;
};

}  // namespace tamrok_desktop
