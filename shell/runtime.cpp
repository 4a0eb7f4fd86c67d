#include "shell/runtime.hpp"

#include <algorithm>
#include <thread>

namespace shell {

namespace {
unsigned or_default(unsigned wanted, unsigned fallback) { return wanted ? wanted : fallback; }
}  // namespace

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : blocking_threads_(or_default(blocking_threads, std::max(1u, std::thread::hardware_concurrency()))),
      workers_(or_default(workers, 2)),
      blocking_(blocking_threads_) {}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
  workers_.stop();
  blocking_.stop();
  workers_.join();
  blocking_.join();
}

asio::any_io_executor Runtime::workers() { return workers_.get_executor(); }
asio::any_io_executor Runtime::blocking_pool() { return blocking_.get_executor(); }

}  // namespace shell
