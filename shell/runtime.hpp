// The asynchronous runtime: a few workers for command tasks and listeners, and a bounded pool for
// blocking work such as recognitions. Tasks never run on the main thread.
#pragma once

#include <functional>
#include <memory>

#include <asio/any_io_executor.hpp>
#include <asio/thread_pool.hpp>

namespace shell {

class Runtime {
 public:
  // Zero thread counts pick defaults (2 workers; one blocking thread per core).
  explicit Runtime(unsigned workers = 0, unsigned blocking_threads = 0);
  ~Runtime();  // stops accepting work and joins the threads
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::any_io_executor workers();
  asio::any_io_executor blocking_pool();
  unsigned blocking_threads() const { return blocking_threads_; }
  void stop();

 private:
  unsigned blocking_threads_;
  asio::thread_pool workers_;
  asio::thread_pool blocking_;
};

}  // namespace shell
