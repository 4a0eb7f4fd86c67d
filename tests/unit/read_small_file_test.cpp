#include "shell/read_small_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace shell {
namespace {

namespace fs = std::filesystem;

// Reads `path` on another thread; a read still waiting after a few seconds is a fault, and a
// writer that comes and goes lets a reader blocked on a FIFO go before the test fails.
std::optional<std::string> read_without_waiting(const fs::path& path, std::size_t limit) {
  auto reading = std::async(std::launch::async, [&] { return read_small_file(path, limit); });
  if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    ADD_FAILURE() << path << " was waited on";
  }
  return reading.get();
}

TEST(ReadSmallFile, GivesOnlyAWholeRegularFileWithinTheLimit) {
  testing_support::TempDir dir;
  auto in_dir = [&](const char* name) { return dir.path() / name; };
  auto write = [](const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  };
  write(in_dir("small"), "1.5");
  write(in_dir("empty"), "");
  fs::create_directory(in_dir("folder"));
  ASSERT_EQ(::mkfifo(in_dir("fifo").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::size_t limit;
    std::optional<std::string> read;
  };
  for (const auto& c : std::initializer_list<Case>{
           {in_dir("small"), 3, "1.5"},
           {in_dir("small"), 2, std::nullopt},
           {in_dir("empty"), 0, ""},
           {in_dir("missing"), 8, std::nullopt},
           {in_dir("folder"), 8, std::nullopt},
           {in_dir("fifo"), 8, std::nullopt},  // no writer: refused at once, not read as empty
           {"/dev/zero", 8, std::nullopt},
           // A file that states no size and holds more than the limit: refused, not cut short.
           {"/proc/self/maps", 16, std::nullopt},
       }) {
    EXPECT_EQ(read_without_waiting(c.path, c.limit), c.read) << c.path << " " << c.limit;
  }
}

}  // namespace
}  // namespace shell
