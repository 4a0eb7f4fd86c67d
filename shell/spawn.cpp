#include "shell/spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace shell {

namespace {

// posix_spawn's attribute and file-action objects, released with their owner.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Result<> spawn_detached(const std::string& program, const std::vector<std::string>& arguments) {
  SpawnSetup setup;
  // A fresh session, no blocked signals and every signal at its default (this process ignores
  // SIGPIPE, which would otherwise be inherited).
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // The intermediate child only spawns the program and exits; the program is then reparented
  // away from us, and the intermediate's status says whether it could start.
  pid_t middle = ::fork();
  if (middle < 0) return fail(std::string("cannot start ") + program + ": " + std::strerror(errno));
  if (middle == 0) {
    pid_t child = 0;
    int error = posix_spawnp(&child, program.c_str(), &setup.actions, &setup.attributes,
                             argv.data(), environ);
    ::_exit(error == 0 ? 0 : 127);
  }
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0) {
    if (errno != EINTR) return fail("cannot start " + program + ": lost the starting process");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail("cannot start " + program);
  return {};
}

}  // namespace shell
