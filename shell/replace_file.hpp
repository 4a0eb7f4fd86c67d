// Replacing a small file so that a reader sees the old content or the new, never a cut one.
#pragma once

#include <filesystem>
#include <string_view>

namespace shell {

// Writes `text` to a fresh file beside `path`, syncs it and renames it over `path` (the file is
// created with mode 0666 less the umask). Any failure leaves `path` as it was; false then.
bool replace_file(const std::filesystem::path& path, std::string_view text);

}  // namespace shell
