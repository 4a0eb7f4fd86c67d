/*
 * Checks parse_semver against valid and invalid version strings, and that to_string of each parsed
 * version gives back the exact input. Leading zeros are refused in the core numbers and in numeric
 * prerelease identifiers, but build metadata may keep them. Missing parts, empty identifiers and
 * empty text are all refused.
 */
#include "context/semver.hpp"

#include <gtest/gtest.h>

namespace tamrok_desktop {
namespace {

TEST(SemVer, ParsesAndPrints) {
  struct Case {
    const char* text;
    bool valid;
  };
  // 1.2.3-01a.0-1 passes because 01a is alphanumeric; the leading-zero rule applies only to
  // identifiers made of digits alone.
  for (auto [text, valid] : std::initializer_list<Case>{{"0.3.1", true},
                                                        {"1.2.3-rc.1+build.5", true},
                                                        {"01.2.3", false},
                                                        {"1.2", false},
                                                        {"1.2.3-", false},
                                                        {"1.2.x", false},
                                                        {"1.2.3-0", true},
                                                        {"1.2.3-01", false},
                                                        {"1.2.3-rc.01", false},
                                                        {"1.2.3-rc.0", true},
                                                        {"1.2.3-01a.0-1", true},
                                                        {"1.2.3-rc..1", false},
                                                        {"1.2.3+01.007", true},
                                                        {"1.2.3+", false},
                                                        {"", false}}) {
    auto version = parse_semver(text);
    EXPECT_EQ(version.has_value(), valid) << text;
    if (version) {
      // Printing must reproduce the text exactly, so nothing is normalised on the way through.
      EXPECT_EQ(to_string(*version), text);
    }
  }
}

}  // namespace
}  // namespace tamrok_desktop
