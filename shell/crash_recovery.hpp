// What a window does when the web process behind its page ends: reload the page, but only a few
// times in a short while, so that a page that keeps crashing the engine does not start web
// process after web process. After that the window shows a page that says it stopped.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace shell {

using CrashClock = std::chrono::steady_clock;

// At most this many automatic reloads within any CRASH_PERIOD.
inline constexpr std::size_t CRASH_RELOADS = 3;
inline constexpr CrashClock::duration CRASH_PERIOD = std::chrono::minutes(1);

enum class WebProcessEnd {
  Crashed,    // a crash, a signal or the engine's memory limit
  Requested,  // the program asked for it: not a crash
};

enum class CrashResponse {
  Nothing,
  Reload,           // load the page again
  ShowStoppedPage,  // show the local page that says the page stopped working
};

// One window's record.
struct CrashRecovery {
  std::deque<CrashClock::time_point> reloads;  // the automatic reloads of the last CRASH_PERIOD
  bool stopped = false;                        // the stopped page is showing
};

// Records an end of the web process at `now` and answers what the window does. While the
// stopped page shows, a crash shows it again and reloads nothing.
CrashResponse web_process_ended(CrashRecovery& recovery, WebProcessEnd end,
                                CrashClock::time_point now);

// The user loads a page again after the stopped page (Reload, or a navigation): the count
// starts afresh.
void start_again(CrashRecovery& recovery);

}  // namespace shell
