#include "src/zoom.hpp"

namespace tamrok_desktop {

double zoom_factor(std::size_t level) { return ZOOM_LEVELS.at(level); }
std::size_t nearest_zoom_index(double) { return DEFAULT_ZOOM_INDEX; }
std::optional<std::size_t> FileZoomStore::load() const { return std::nullopt; }
void FileZoomStore::save(std::size_t) const {}

}  // namespace tamrok_desktop
