/*
 * Runs the context-building body on a new thread with the requested stack size, waits for it, and
 * returns the context it stored in a StartupJob. The job lives on the caller's stack, which holds
 * because the caller joins the thread before returning. A failure to create or join the thread, or
 * a body that stored no context, ends in shell::fatal.
 */
#include "src/startup_thread.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "shell/error.hpp"

namespace tamrok_desktop {

namespace {

constexpr std::string_view CONTEXT_FAILED =
    "the generated application context failed during its creation";

struct StartupJob {
  std::function<AppContext()> body;
  std::string name;
  std::optional<AppContext> result;
};

// Linux thread names hold at most 15 characters plus the terminator, hence the cut.
void* run_job(void* argument) {
  auto& job = *static_cast<StartupJob*>(argument);
  ::pthread_setname_np(::pthread_self(), job.name.substr(0, 15).c_str());
  shell::set_fatal_epilogue(CONTEXT_FAILED);
  job.result = job.body();
  return nullptr;
}

}  // namespace

AppContext run_startup_thread(std::function<AppContext()> body, const std::string& name,
                              std::size_t stack_size) {
  StartupJob job{std::move(body), name, std::nullopt};
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  int error = ::pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  if (error == 0) error = ::pthread_create(&thread, &attributes, run_job, &job);
  ::pthread_attr_destroy(&attributes);
  if (error != 0) {
    shell::fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error) +
                 " (os error " + std::to_string(error) + ")");
  }
  if (int joined = ::pthread_join(thread, nullptr); joined != 0) {
    shell::fatal(std::string("failed to join the start-up thread: ") + std::strerror(joined));
  }
  if (!job.result) shell::fatal(CONTEXT_FAILED);
  return std::move(*job.result);
}

}  // namespace tamrok_desktop
