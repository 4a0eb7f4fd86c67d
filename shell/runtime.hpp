// The asynchronous runtime: a few workers for command tasks and listeners, and a bounded pool for
// blocking work such as recognitions. Tasks never run on the main thread.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace shell {

class Runtime {
 public:
  // Zero thread counts pick defaults (2 workers; one blocking thread per core).
  explicit Runtime(unsigned workers = 0, unsigned blocking_threads = 0);
  // Stops accepting work and joins the threads. Released from one of its own tasks, it leaves the
  // joining to a short-lived thread of its own, since no thread can join itself.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::any_io_executor workers();
  asio::any_io_executor blocking_pool();
  unsigned blocking_threads() const { return blocking_threads_; }
  std::uint64_t next_task_id() { return ++last_task_id_; }
  // Stops both pools; waits for their threads unless called from one of them.
  void stop();

 private:
  struct Pools {
    asio::thread_pool workers;
    asio::thread_pool blocking;
    void stop() {
      workers.stop();
      blocking.stop();
    }
    void join() {
      workers.join();
      blocking.join();
    }
  };
  bool runs_this_thread() const;

  unsigned blocking_threads_;
  std::atomic<std::uint64_t> last_task_id_{0};
  std::unique_ptr<Pools> pools_;
};

// Why a blocking task gave no result: "task 7 failed: TEXT", "task 7 failed" or
// "task 7 was cancelled".
struct TaskFailure {
  std::string text;
};

template <class T>
using TaskOutcome = std::expected<T, TaskFailure>;

// A closure running (or queued) on the blocking pool; await it once with await_task.
template <class T>
struct BlockingTask {
  using Channel = asio::experimental::concurrent_channel<void(asio::error_code, TaskOutcome<T>)>;
  std::uint64_t id = 0;
  std::shared_ptr<Channel> channel;
};

// Starts `task` on the workers and forgets it. An exception that leaves the task ends it quietly.
void spawn_async_task(Runtime& runtime, asio::awaitable<void> task);

namespace detail {

std::string task_failed_text(std::uint64_t id, std::exception_ptr failure);
std::string task_cancelled_text(std::uint64_t id);

// The pool's job: runs the closure once and sends its outcome; a job dropped unrun (the pool
// stopped first) reports the task cancelled.
template <class T, class F>
class BlockingJob {
 public:
  BlockingJob(std::uint64_t id, std::shared_ptr<typename BlockingTask<T>::Channel> channel, F work)
      : id_(id), channel_(std::move(channel)), work_(std::move(work)) {}
  BlockingJob(BlockingJob&&) = default;
  BlockingJob& operator=(BlockingJob&&) = delete;
  ~BlockingJob() {
    if (channel_) send(std::unexpected(TaskFailure{task_cancelled_text(id_)}));
  }

  void operator()() {
    try {
      send(TaskOutcome<T>(std::in_place, work_()));
    } catch (...) {
      send(std::unexpected(TaskFailure{task_failed_text(id_, std::current_exception())}));
    }
  }

 private:
  void send(TaskOutcome<T> outcome) {
    auto channel = std::move(channel_);
    channel->try_send(asio::error_code{}, std::move(outcome));
  }

  std::uint64_t id_;
  std::shared_ptr<typename BlockingTask<T>::Channel> channel_;
  F work_;
};

}  // namespace detail

// Runs `work` once on the blocking pool, starting as soon as a pool thread is free.
template <class F>
auto spawn_blocking_task(Runtime& runtime, F work) -> BlockingTask<std::invoke_result_t<F&>> {
  using T = std::invoke_result_t<F&>;
  BlockingTask<T> task{runtime.next_task_id(),
                       std::make_shared<typename BlockingTask<T>::Channel>(runtime.workers(), 1)};
  asio::post(runtime.blocking_pool(),
             detail::BlockingJob<T, F>(task.id, task.channel, std::move(work)));
  return task;
}

// Suspends until the blocking task ends: its result, or the runtime's task-failure text.
template <class T>
asio::awaitable<TaskOutcome<T>> await_task(BlockingTask<T> task) {
  try {
    co_return co_await task.channel->async_receive(asio::use_awaitable);
  } catch (const std::exception&) {
    co_return std::unexpected(TaskFailure{detail::task_cancelled_text(task.id)});
  }
}

}  // namespace shell
