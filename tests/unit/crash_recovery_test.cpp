/*
 * Tests the crash-recovery policy for the web content process. Each call to web_process_ended
 * reports one process end at a given time and returns the response: reload, show the stopped page,
 * or nothing. The cases show that a crash reloads until a fourth crash falls within a minute of
 * the oldest of the last three. After that every crash stays stopped until start_again, and ends
 * the program requested are neither answered nor counted.
 */
#include "shell/crash_recovery.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace shell {
// gtest looks up PrintTo in the enum's namespace to print failing values by name. The array is
// indexed by the enum's underlying value, so its order must follow the enum's order.
void PrintTo(CrashResponse response, std::ostream* out) {
  constexpr const char* names[] = {"Nothing", "Reload", "ShowStoppedPage"};
  *out << names[static_cast<int>(response)];
}
}  // namespace shell

namespace {

using shell::CrashResponse;
using shell::WebProcessEnd;
using std::chrono::milliseconds;
using std::chrono::seconds;

// One process end: its offset from the case's start, what kind of end it was, and the response the
// policy must return.
struct End {
  milliseconds at;  // since the first
  WebProcessEnd end;
  CrashResponse expected;
};

struct Case {
  std::string name;
  std::vector<End> ends;
};

constexpr auto Crashed = WebProcessEnd::Crashed;
constexpr auto Requested = WebProcessEnd::Requested;
constexpr auto Reload = CrashResponse::Reload;
constexpr auto Stop = CrashResponse::ShowStoppedPage;
constexpr auto Nothing = CrashResponse::Nothing;

// Case three: at 60 s the crash from 0 s is a full minute old and no longer counts, so only two
// remain and it reloads. Case four: at 60 s minus 1 ms all three still count, so it stops.
TEST(CrashRecovery, ReloadsThreeTimesInAMinuteThenStops) {
  const std::vector<Case> cases{
      {"a crash loop stops at the fourth crash and stays stopped",
       {{milliseconds(0), Crashed, Reload},
        {milliseconds(300), Crashed, Reload},
        {milliseconds(600), Crashed, Reload},
        {milliseconds(900), Crashed, Stop},
        {seconds(600), Crashed, Stop}}},
      {"crashes spread over more than a minute keep reloading",
       {{seconds(0), Crashed, Reload},
        {seconds(30), Crashed, Reload},
        {seconds(59), Crashed, Reload},
        {seconds(61), Crashed, Reload},
        {seconds(91), Crashed, Reload},
        {seconds(120), Crashed, Reload}}},
      {"a reload leaves the count a minute after it",
       {{seconds(0), Crashed, Reload},
        {seconds(1), Crashed, Reload},
        {seconds(2), Crashed, Reload},
        {seconds(60), Crashed, Reload}}},
      {"a fourth crash just inside the minute stops",
       {{seconds(0), Crashed, Reload},
        {seconds(1), Crashed, Reload},
        {seconds(2), Crashed, Reload},
        {seconds(60) - milliseconds(1), Crashed, Stop}}},
      {"an end the program asked for is not a crash",
       {{milliseconds(0), Requested, Nothing},
        {milliseconds(10), Crashed, Reload},
        {milliseconds(20), Crashed, Reload},
        {milliseconds(30), Requested, Nothing},
        {milliseconds(40), Requested, Nothing},
        {milliseconds(50), Crashed, Reload},
        {milliseconds(60), Crashed, Stop},
        {milliseconds(70), Requested, Nothing}}},
  };
  // All cases share one start instant; each gets a fresh CrashRecovery, so no count carries over
  // between cases.
  const auto start = shell::CrashClock::now();
  for (const auto& c : cases) {
    shell::CrashRecovery recovery;
    for (std::size_t i = 0; i < c.ends.size(); ++i) {
      const auto& e = c.ends[i];
      EXPECT_EQ(shell::web_process_ended(recovery, e.end, start + e.at), e.expected)
          << c.name << ", end " << i + 1;
    }
  }
}

TEST(CrashRecovery, StartingAgainAllowsThreeMoreReloads) {
  shell::CrashRecovery recovery;
  auto now = shell::CrashClock::now();
  // All four ends share one instant, so the fourth always falls inside the minute.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(shell::web_process_ended(recovery, Crashed, now), Reload);
  ASSERT_EQ(shell::web_process_ended(recovery, Crashed, now), Stop);

  // start_again clears the stopped flag and the past crashes, so three reloads are allowed again
  // at that same instant.
  shell::start_again(recovery);
  EXPECT_FALSE(recovery.stopped);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(shell::web_process_ended(recovery, Crashed, now), Reload);
  EXPECT_EQ(shell::web_process_ended(recovery, Crashed, now), Stop);
}

}  // namespace
