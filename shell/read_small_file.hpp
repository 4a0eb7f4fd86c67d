// Reading a small file of the program's own (zoom level, window state) without ever blocking.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace shell {

// The whole file when it is a regular file of at most `max_size` bytes; nothing when it is
// missing, unreadable, larger, or of another kind (a FIFO, a device or a folder is refused
// without reading, so nothing here can block or run long).
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t max_size);

}  // namespace shell
