/*
 * Keeps each window's reload times in a sliding window: a crash first drops times at least
 * CRASH_PERIOD old, then reloads while fewer than CRASH_RELOADS remain, else stays stopped until
 * start_again clears the record.
 */
#include "shell/crash_recovery.hpp"

namespace shell {

CrashResponse web_process_ended(CrashRecovery& recovery, WebProcessEnd end,
                                CrashClock::time_point now) {
  if (end == WebProcessEnd::Requested) return CrashResponse::Nothing;
  if (recovery.stopped) return CrashResponse::ShowStoppedPage;
  while (!recovery.reloads.empty() && now - recovery.reloads.front() >= CRASH_PERIOD) {
    recovery.reloads.pop_front();
  }
  if (recovery.reloads.size() >= CRASH_RELOADS) {
    recovery.stopped = true;
    return CrashResponse::ShowStoppedPage;
  }
  recovery.reloads.push_back(now);
  return CrashResponse::Reload;
}

void start_again(CrashRecovery& recovery) {
  recovery.reloads.clear();
  recovery.stopped = false;
}

}  // namespace shell
