// The process entry (src/main.cpp) in front of a probe that stands in for app_main.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

// Passed to posix_spawn, so that the probe inherits the test's environment.
extern char** environ;

namespace {

// Runs the probe with SIGPIPE at its default and standard input closed; what it printed.
std::string run_probe() {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Closing descriptor 0 in the child leaves the gap that the entry code must fill with /dev/null.
  posix_spawn_file_actions_addclose(&actions, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // SIGPIPE is reset to default in the child even if the test runner ignores it, so "sigpipe
  // ignored" can only come from the entry code.
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>(PROCESS_ENTRY_PROBE), nullptr};
  pid_t child = 0;
  int spawned = posix_spawn(&child, PROCESS_ENTRY_PROBE, &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  std::string output;
  char buffer[512];
  // Nothing is read if the spawn failed, and the empty output then fails both checks.
  for (ssize_t got; spawned == 0 && (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  // Reaps the child so that it does not linger after the test.
  if (spawned == 0) ::waitpid(child, nullptr, 0);
  return output;
}

TEST(ProcessEntry, IgnoresSigpipeAndOpensTheNullDeviceForAClosedStandardDescriptor) {
  auto output = run_probe();
  EXPECT_NE(output.find("sigpipe ignored\n"), std::string::npos) << output;
  EXPECT_NE(output.find("fd 0 /dev/null\n"), std::string::npos) << output;
}

}  // namespace
