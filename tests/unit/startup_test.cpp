/*
 * Tests the startup thread and process setup. run_startup_thread must run its body on a named
 * thread with at least the requested stack, and it must hand back the body's result. If it cannot
 * create the thread, or the body calls shell::fatal, the process must end with code 101 and the
 * expected message. prepare_process must make writes to a closed pipe fail with EPIPE instead of
 * ending the process, and it must leave descriptor 0 in use.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <limits>

#include "shell/error.hpp"
#include "src/process_entry.hpp"
#include "src/startup_thread.hpp"

namespace tamrok_desktop {
namespace {

// The body reads its own thread name and stack size into the outer variables, then returns a
// context built from no arguments, so the returned config shows that the result crosses back from
// the thread.
TEST(StartupThread, RunsTheBodyOnANamedThreadWithTheStack) {
  std::string name;
  std::size_t stack = 0;
  auto context = run_startup_thread(
      [&] {
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        return build_app_context({});
      },
      "app-context-build", STARTUP_STACK_SIZE);
  EXPECT_EQ(context.config.product_name, "Merva Lune");
  EXPECT_EQ(name, "app-context-bui");  // thread names are cut to 15 bytes
  // The platform may round the stack up, so only a lower bound is checked.
  EXPECT_GE(stack, STARTUP_STACK_SIZE);
}

using StartupThreadDeathTest = ::testing::Test;

TEST_F(StartupThreadDeathTest, ThreadThatCannotBeCreatedIsFatal) {
  // Half of the largest size_t is a stack no system can give, so thread creation fails.
  EXPECT_EXIT(run_startup_thread([] { return AppContext{}; }, "app-context-build",
                                 std::numeric_limits<std::size_t>::max() / 2),
              ::testing::ExitedWithCode(101), "unable to create thread with 8MiB stack: ");
}

TEST_F(StartupThreadDeathTest, FailingContextBuildIsFatalWithBothLines) {
  // The expected output has two lines: the message from shell::fatal, then the line
  // run_startup_thread adds when the body fails.
  EXPECT_EXIT(run_startup_thread([]() -> AppContext { shell::fatal("bad frontendDist"); },
                                 "app-context-build", STARTUP_STACK_SIZE),
              ::testing::ExitedWithCode(101),
              "fatal error at .*: bad frontendDist\nthe generated application context failed "
              "during its creation");
}

using ProcessEntryDeathTest = ::testing::Test;

TEST_F(ProcessEntryDeathTest, WriteToAClosedPipeFailsInsteadOfEndingTheProcess) {
  // SIGPIPE is reset to its default first, so the test cannot pass on an inherited ignore. Stdin
  // is closed before prepare_process, so the check that fd 0 is valid after pipe() only holds if
  // prepare_process filled it; otherwise pipe() would take fd 0 as ends[0] and then close it.
  // std::_Exit ends the child without running test-framework cleanup.
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_DFL);
        ::close(STDIN_FILENO);
        prepare_process();
        int ends[2];
        if (::pipe(ends) != 0) std::_Exit(2);
        ::close(ends[0]);
        bool failed = ::write(ends[1], "x", 1) == -1 && errno == EPIPE;
        bool stdin_open = ::fcntl(STDIN_FILENO, F_GETFD) != -1;
        std::_Exit(failed && stdin_open ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tamrok_desktop
