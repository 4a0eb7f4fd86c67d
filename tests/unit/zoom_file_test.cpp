#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "src/zoom.hpp"

namespace tamrok_desktop {
namespace {

namespace fs = std::filesystem;

class ZoomFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zoom-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir, fs::perms::owner_all, ignored);
    fs::remove_all(dir, ignored);
  }
  fs::path file() const { return dir / "zoom.txt"; }
  void write(const std::string& bytes) const { std::ofstream(file(), std::ios::binary) << bytes; }
  std::string read() const {
    std::ifstream in(file(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::optional<std::size_t> load() const { return FileZoomStore(file()).load(); }

  fs::path dir;
};

TEST(ZoomLevels, FactorsAndNearest) {
  const double table[] = {0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
  for (std::size_t level = 0; level < 13; ++level) {
    EXPECT_EQ(zoom_factor(level), table[level]);
    EXPECT_EQ(nearest_zoom_index(table[level]), level);
  }
  EXPECT_THROW(zoom_factor(13), std::out_of_range);
  // Ties go to the lower level; everything outside the ladder snaps to its ends.
  EXPECT_EQ(nearest_zoom_index(2.25), 10u);
  EXPECT_EQ(nearest_zoom_index(-1e300), 0u);
  EXPECT_EQ(nearest_zoom_index(1e300), 12u);
  EXPECT_EQ(nearest_zoom_index(1e17), 12u);
  EXPECT_EQ(nearest_zoom_index(std::nextafter(3.0, 4.0)), 12u);
}

TEST_F(ZoomFile, LoadsTheNearestLevel) {
  struct Case {
    std::string content;
    std::size_t level;
  };
  const Case cases[] = {
      {"1", 5},
      {"1.25", 7},
      {"  2 \n", 10},
      {"1.3", 7},
      {"2.25", 10},  // tie between 2.0 and 2.5
      {"1.375", 7},  // tie between 1.25 and 1.5
      {"2.75", 11},  // tie between 2.5 and 3.0
      {"0.6", 1},
      {"0.95", 4},
      {"-5", 0},
      {"0", 0},
      {"-0", 0},
      {"1e-400", 0},
      {"99", 12},
      {"1e3", 12},
      {"1e17", 12},
      {"+1.5", 8},
      {".5", 0},
      {"5.", 12},
      {"15E-1", 8},
      {"1.5e+0", 8},
      {"0.000000000000000000000000000000000000000000001e45", 5},
      {"\t\v\f\r 1.1\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000", 6},
      {"inf", DEFAULT_ZOOM_INDEX},
      {"-Infinity", DEFAULT_ZOOM_INDEX},
      {"NaN", DEFAULT_ZOOM_INDEX},
      {"+iNf", DEFAULT_ZOOM_INDEX},
      {"1e400", DEFAULT_ZOOM_INDEX},
      {"-1e400", DEFAULT_ZOOM_INDEX},
      {"1e99999999999999999999999", DEFAULT_ZOOM_INDEX},
      {"0.5e-99999999999999999999999", 0},
      {std::string(MAX_ZOOM_FILE_SIZE - 3, ' ') + "1.5", 8},
  };
  for (const auto& [content, level] : cases) {
    write(content);
    EXPECT_EQ(load(), std::optional(level)) << '"' << content << '"';
  }
}

TEST_F(ZoomFile, LoadsNothingFromUnusableContent) {
  const std::string cases[] = {
      "",
      " \n\t ",
      "abc",
      "1,25",
      "150%",
      "0x2",
      "0x1p0",
      "1.2.3",
      "1 .2",
      "e5",
      ".",
      "-",
      "+-1",
      "1e",
      "1e+",
      "1.5f",
      "infinit",
      "infinityy",
      "nan(1)",
      "\xef\xbb\xbf"
      "1",                                               // byte-order mark
      "1\xff",                                           // not UTF-8
      "\xc0\xb1",                                        // overlong "1"
      "\xed\xa0\x80",                                    // surrogate
      "\u200b1",                                         // zero-width space is not white space
      std::string("1\0", 2),                             // NUL is not white space
      "\xef\xbc\x91",                                    // fullwidth digit one
      std::string(MAX_ZOOM_FILE_SIZE - 2, ' ') + "1.5",  // over the size cap
  };
  for (const auto& content : cases) {
    write(content);
    EXPECT_EQ(load(), std::nullopt) << '"' << content << '"';
  }
}

TEST_F(ZoomFile, LoadsNothingWhenTheFileCannotBeRead) {
  EXPECT_EQ(load(), std::nullopt);  // missing
  fs::create_directory(file());
  EXPECT_EQ(load(), std::nullopt);  // a directory
  fs::remove(file());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  EXPECT_EQ(load(), std::nullopt);  // a FIFO with no writer must not block
  fs::remove(file());
  EXPECT_EQ(FileZoomStore(std::string("bad\0path", 8)).load(), std::nullopt);
}

TEST_F(ZoomFile, SavesTheShortestText) {
  const std::string texts[] = {"0.5",  "0.67", "0.75", "0.8", "0.9", "1", "1.1",
                               "1.25", "1.5",  "1.75", "2",   "2.5", "3"};
  FileZoomStore store(file());
  for (std::size_t level = 0; level < 13; ++level) {
    store.save(level);
    EXPECT_EQ(read(), texts[level]);
    EXPECT_EQ(store.load(), std::optional(level));
  }
  EXPECT_FALSE(fs::exists(dir / "zoom.txt.tmp"));
}

TEST_F(ZoomFile, SaveCreatesTheFolderAndReplacesTheFile) {
  FileZoomStore store(dir / "a" / "b" / "zoom.txt");
  store.save(12);
  store.save(1);
  std::ifstream in(dir / "a" / "b" / "zoom.txt");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "0.67");

  // A temporary file left by an interrupted run does not stop the next save.
  write("1");
  std::ofstream(dir / "zoom.txt.tmp") << "junk";
  FileZoomStore(file()).save(8);
  EXPECT_EQ(read(), "1.5");
  EXPECT_FALSE(fs::exists(dir / "zoom.txt.tmp"));
}

TEST_F(ZoomFile, SaveFailsSilently) {
  // A directory where the file should be stays as it is.
  fs::create_directory(file());
  FileZoomStore(file()).save(8);
  EXPECT_TRUE(fs::is_directory(file()));
  EXPECT_FALSE(fs::exists(dir / "zoom.txt.tmp"));
  // A folder that cannot be created (a file stands in its way): nothing is written or thrown.
  std::ofstream(dir / "blocker") << "x";
  FileZoomStore(dir / "blocker" / "zoom.txt").save(8);
  EXPECT_TRUE(fs::is_regular_file(dir / "blocker"));

  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  // A read-only folder keeps the old text, and no folder can be made inside it.
  fs::remove(file());
  write("2");
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  FileZoomStore(file()).save(8);
  EXPECT_EQ(read(), "2");
  FileZoomStore(dir / "sub" / "zoom.txt").save(8);
  EXPECT_FALSE(fs::exists(dir / "sub"));
}

}  // namespace
}  // namespace tamrok_desktop
