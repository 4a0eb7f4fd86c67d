#include "shell/bridge_body.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace shell {
namespace {

// Reads `total` bytes in pieces of at most `piece` (as a stream gives them), then the end.
// Answers whether the body passed and how much room was ever asked for at once.
struct Fed {
  bool passed = false;
  std::size_t received = 0;
  std::size_t largest_room = 0;
};
Fed feed(BodyBuffer& body, std::size_t total, std::size_t piece) {
  Fed fed;
  std::size_t sent = 0;
  while (sent < total) {
    auto room = body.room();
    fed.largest_room = std::max(fed.largest_room, room.size());
    auto got = std::min({piece, room.size(), total - sent});
    std::memset(room.data(), 7, got);
    sent += got;
    if (!body.add(got)) return fed;
  }
  fed.passed = true;
  fed.received = body.size();
  return fed;
}

TEST(BridgeBody, TheLimitItselfPassesAndOneByteMoreIsRefused) {
  const BodyLimits limits{.max = 64, .chunk = 16};
  struct Case {
    std::optional<std::uint64_t> stated;
    std::size_t sent;
    bool passes;
  };
  for (auto [stated, sent, passes] : std::initializer_list<Case>{
           {std::nullopt, 64, true},
           {std::nullopt, 65, false},
           {std::nullopt, 0, true},
           {64, 64, true},
           {64, 65, false},
           {10, 10, true},
           {10, 11, false},  // longer than the page said
           {10, 3, true},
           {0, 0, true},
           {0, 1, false},
       }) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{16}, std::size_t{100}}) {
      BodyBuffer body(stated, limits);
      ASSERT_FALSE(body.too_large_from_the_start());
      auto fed = feed(body, sent, piece);
      EXPECT_EQ(fed.passed, passes) << sent << " bytes, stated " << stated.value_or(999);
      EXPECT_LE(fed.largest_room, limits.chunk);
      if (passes) {
        EXPECT_EQ(std::move(body).take(), std::vector<std::uint8_t>(sent, 7));
      }
    }
  }
}

TEST(BridgeBody, AStatedLengthOverTheLimitIsRefusedBeforeReading) {
  EXPECT_EQ(MAX_BODY, std::size_t{1} << 30);
  EXPECT_FALSE(BodyBuffer(MAX_BODY).too_large_from_the_start());
  EXPECT_TRUE(BodyBuffer(MAX_BODY + 1).too_large_from_the_start());
  EXPECT_TRUE(BodyBuffer(UINT64_MAX).too_large_from_the_start());
  EXPECT_FALSE(BodyBuffer(std::nullopt).too_large_from_the_start());

  // Read all the same, such a body is held to the limit, and no more than the limit is ever set
  // aside for it.
  const BodyLimits limits{.max = 64, .chunk = 16};
  for (std::uint64_t stated :
       {std::uint64_t{65}, std::uint64_t{1} << 31, std::uint64_t{1} << 62, UINT64_MAX}) {
    BodyBuffer body(stated, limits);
    EXPECT_TRUE(body.too_large_from_the_start()) << stated;
    Fed fed;
    ASSERT_NO_THROW(fed = feed(body, 65, 16)) << stated;
    EXPECT_FALSE(fed.passed) << stated;
    BodyBuffer at_the_limit(stated, limits);
    EXPECT_TRUE(feed(at_the_limit, 64, 16).passed) << stated;
  }
}

TEST(BridgeBody, MemoryRunsOneChunkAheadOfWhatArrived) {
  // A page may state any length: a short body takes what it sent plus one chunk, not the length.
  BodyBuffer body(MAX_BODY);
  auto room = body.room();
  EXPECT_EQ(room.size(), std::size_t{1} << 20);
  room[0] = 1;
  ASSERT_TRUE(body.add(1));
  EXPECT_EQ(std::move(body).take(), std::vector<std::uint8_t>{1});

  // Without a stated length the body still arrives whole, however it is cut.
  BodyBuffer unstated(std::nullopt, {.max = 1000, .chunk = 8});
  auto fed = feed(unstated, 1000, 3);
  EXPECT_TRUE(fed.passed);
  EXPECT_LE(fed.largest_room, 8u);
  EXPECT_EQ(std::move(unstated).take().size(), 1000u);
}

}  // namespace
}  // namespace shell
