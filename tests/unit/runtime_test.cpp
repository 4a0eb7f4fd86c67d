#include "shell/runtime.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>

namespace {

// A command task may hold the last reference to the application, and so to the runtime that
// runs it: letting go of it there must neither join the pool from inside nor free it under the
// running task.
TEST(Runtime, ReleasedByItsOwnTaskShutsDownCleanly) {
  auto runtime = std::make_shared<shell::Runtime>(1, 1);
  auto& workers = *runtime;
  std::promise<void> released;
  auto task = [](std::shared_ptr<shell::Runtime> owner,
                 std::promise<void>* done) -> asio::awaitable<void> {
    auto blocking = shell::spawn_blocking_task(*owner, [] { return 1; });
    auto outcome = co_await shell::await_task(std::move(blocking));
    EXPECT_EQ(outcome.value_or(0), 1);
    owner.reset();
    done->set_value();
  };
  shell::spawn_async_task(workers, task(std::move(runtime), &released));
  released.get_future().wait();
}

TEST(Runtime, ABlockingTaskThatThrowsReportsItsFailureText) {
  shell::Runtime runtime(1, 1);
  std::promise<std::string> text;
  std::uint64_t id = 0;
  auto task = [](shell::Runtime& runtime, std::uint64_t* id,
                 std::promise<std::string>* text) -> asio::awaitable<void> {
    auto failing = shell::spawn_blocking_task(
        runtime, []() -> int { throw std::runtime_error("page unreadable"); });
    *id = failing.id;
    auto outcome = co_await shell::await_task(std::move(failing));
    text->set_value(outcome ? "no failure" : outcome.error().text);
  };
  shell::spawn_async_task(runtime, task(runtime, &id, &text));
  auto got = text.get_future().get();
  EXPECT_EQ(got, "task " + std::to_string(id) + " failed: page unreadable");
}

}  // namespace
