#include "context/label_pattern.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace tamrok_desktop {
namespace {

TEST(LabelPattern, CompilesOnlyClosedClassesAndMatchesLikeAGlob) {
  struct Case {
    const char* glob;
    bool valid;
    const char* matching = nullptr;
    const char* other = nullptr;
  };
  for (auto c : std::initializer_list<Case>{
           {"main", true, "main", "main-2"},
           {"main-*", true, "main-2", "main"},
           {"win?", true, "win1", "win"},
           {"win[0-9]", true, "win7", "wina"},
           {"win[!0-9]", true, "wina", "win7"},
           {"a[]]", true, "a]", "a"},  // "]" first in a class is a member
           {"a[!]]", true, "ab", "a]"},
           {"a[[]", true, "a[", "a"},     // "[" inside a class is a member
           {"a\\[", true, "a[", "a\\["},  // an escaped "[" opens nothing
           {"x]", true, "x]", "x"},
           {"[]", false},
           {"[!]", false},
           {"[^]", false},
           {"main[", false},
           {"main[0-9", false},
           {"[a\\]", false},
           {"[[]", true, "[", "a"},
       }) {
    auto pattern = LabelPattern::compile(c.glob);
    EXPECT_EQ(pattern.has_value(), c.valid) << c.glob;
    if (pattern.has_value() != c.valid) continue;
    if (!pattern) {
      EXPECT_EQ(pattern.error(), std::string("invalid label pattern \"") + c.glob + "\"");
      continue;
    }
    EXPECT_TRUE(pattern->matches(c.matching)) << c.glob << " " << c.matching;
    EXPECT_FALSE(pattern->matches(c.other)) << c.glob << " " << c.other;
  }
}

}  // namespace
}  // namespace tamrok_desktop
