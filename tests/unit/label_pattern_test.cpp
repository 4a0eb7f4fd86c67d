#include "context/label_pattern.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace tamrok_desktop {
namespace {

TEST(LabelPattern, CompilesOnlySoundPatternsAndMatchesLikeAGlob) {
  // A valid pattern with a label it matches and one it does not; an invalid one with the reason.
  struct Case {
    const char* glob;
    bool valid;
    const char* matching_or_reason = nullptr;
    const char* other = nullptr;
  };
  const char* unclosed = "unclosed \"[\" class";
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
           {"[]", false, unclosed},
           {"[!]", false, unclosed},
           {"[^]", false, unclosed},
           {"main[", false, unclosed},
           {"main[0-9", false, unclosed},
           {"[a\\]", false, unclosed},
           {"[[]", true, "[", "a"},
           // "[:name:]" inside a class is one member, whose "]" does not close the class.
           {"win[[:digit:]]", true, "win7", "wina"},
           {"[![:alpha:]]", true, "1", "a"},
           {"[][:upper:]]", true, "]", "a"},
           {"[[:alpha:][:digit:]-]", true, "-", "_"},
           {"[[:alpha:]", false, unclosed},  // fnmatch would take the first "[" literally
           {"[[:digit:]a", false, unclosed},
           {"[[:foo:]]", false, "unknown character class \"foo\""},
           {"[[:ALPHA:]]", true, "A]", "A"},  // not a class name: "[", ":", "A", ... are members
           {"[[:]]", true, ":]", ":"},
           {"[[::]]", false, "unknown character class \"\""},
           {"[[.a.]]", false, "collating symbols and equivalence classes are not supported"},
           {"[[=a=]]", false, "collating symbols and equivalence classes are not supported"},
           {"main\\", false, "a backslash at the end escapes nothing"},
           {"\\", false, "a backslash at the end escapes nothing"},
           {"main\\\\", true, "main\\", "main"},
           {"\\*", true, "*", "a"},
       }) {
    auto pattern = LabelPattern::compile(c.glob);
    EXPECT_EQ(pattern.has_value(), c.valid) << c.glob;
    if (pattern.has_value() != c.valid) continue;
    if (!pattern) {
      EXPECT_EQ(pattern.error(),
                std::string("invalid label pattern \"") + c.glob + "\": " + c.matching_or_reason);
      continue;
    }
    EXPECT_TRUE(pattern->matches(c.matching_or_reason)) << c.glob << " " << c.matching_or_reason;
    EXPECT_FALSE(pattern->matches(c.other)) << c.glob << " " << c.other;
  }
}

}  // namespace
}  // namespace tamrok_desktop
