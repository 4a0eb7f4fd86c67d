/*
 * Owns two asio thread pools, one for async tasks and one for blocking work, and builds the report
 * text for a failed or cancelled blocking task.
 */
#include "shell/runtime.hpp"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <thread>

namespace shell {

namespace {
unsigned or_default(unsigned wanted, unsigned fallback) {
  return wanted ? wanted : fallback;
}
}  // namespace

// hardware_concurrency may report 0, hence the floor of one blocking thread.
Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : blocking_threads_(
          or_default(blocking_threads, std::max(1u, std::thread::hardware_concurrency()))),
      pools_(std::make_unique<Pools>(or_default(workers, 2), blocking_threads_)) {}

Runtime::~Runtime() {
  stop();
  // stop did not join from a pool thread, so the pools move to a detached thread that joins them.
  if (runs_this_thread()) std::thread([pools = std::move(pools_)] { pools->join(); }).detach();
}

bool Runtime::runs_this_thread() const {
  return pools_->workers.get_executor().running_in_this_thread() ||
         pools_->blocking.get_executor().running_in_this_thread();
}

void Runtime::stop() {
  pools_->stop();
  if (!runs_this_thread()) pools_->join();
}

asio::any_io_executor Runtime::workers() {
  return pools_->workers.get_executor();
}
asio::any_io_executor Runtime::blocking_pool() {
  return pools_->blocking.get_executor();
}

void spawn_async_task(Runtime& runtime, asio::awaitable<void> task) {
  // The completion handler drops the exception, so a throwing task ends without a report.
  asio::co_spawn(runtime.workers(), std::move(task), [](std::exception_ptr) {});
}

namespace detail {

std::string task_failed_text(std::uint64_t id, std::exception_ptr failure) {
  auto text = "task " + std::to_string(id) + " failed";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    // An empty what(), or an exception not derived from std::exception, leaves just "task 7
    // failed".
    if (*error.what()) text += std::string(": ") + error.what();
  } catch (...) {
  }
  return text;
}

std::string task_cancelled_text(std::uint64_t id) {
  return "task " + std::to_string(id) + " was cancelled";
}

}  // namespace detail

}  // namespace shell
