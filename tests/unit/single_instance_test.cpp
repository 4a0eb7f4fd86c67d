#include "shell/extensions/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "shell/extensions/hand_off.hpp"
#include "support/fake_backend.hpp"
#include "support/temp_dir.hpp"

namespace shell {
namespace {

using namespace std::string_literals;
using testing_support::make_fake_app;

TEST(HandOff, MessageFormat) {
  EXPECT_EQ(hand_off_message({"/home/u", {}}), "/home/u\0\0"s);
  EXPECT_EQ(hand_off_message({"/home/u", {"a", "", "b"}}), "/home/u\0\0a\0\0\0\0b"s);
  EXPECT_EQ(single_instance_socket_name("com.mervalune-desk.app"),
            "com_mervalune_desk_app_si.sock");
}

TEST(HandOff, ParsesWhatASecondLaunchWrites) {
  struct Case {
    std::string message;
    std::optional<SecondLaunch> expected;
  };
  for (const auto& [message, expected] : std::vector<Case>{
           {"/home/u\0\0"s, SecondLaunch{"/home/u", {}}},
           {"/home/u\0\0mervalune-desk://x\0\0--flag"s,
            SecondLaunch{"/home/u", {"mervalune-desk://x", "--flag"}}},
           {"/home/u\0\0a\0\0\0\0b"s, SecondLaunch{"/home/u", {"a", "", "b"}}},
           {"\0\0a"s, SecondLaunch{"", {"a"}}},
           {"", std::nullopt},
           {"/home/u", std::nullopt},
           {"/home/u\0a"s, std::nullopt},
           {"/home/u\0\0a\0b"s, std::nullopt},
           {"/home/u\0\0a\0\0\0"s, std::nullopt},
       }) {
    auto parsed = parse_hand_off(message);
    ASSERT_EQ(parsed.has_value(), expected.has_value()) << message;
    if (parsed) {
      EXPECT_EQ(parsed->working_dir, expected->working_dir);
      EXPECT_EQ(parsed->arguments, expected->arguments);
    }
  }
  for (auto& arguments : std::vector<std::vector<std::string>>{{"x"}, {"a", "b"}, {"", "x"}}) {
    auto parsed = parse_hand_off(hand_off_message({"/w", arguments}));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->arguments, arguments);
  }
}

TEST(HandOff, CommandLineDropsTheProgramName) {
  EXPECT_EQ(split_command_line("prog\0a\0\0b\0"s), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(split_command_line("prog\0"s).empty());
  EXPECT_TRUE(split_command_line("").empty());
}

// Records the launches the listener reports, from whichever thread.
struct Launches {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<SecondLaunch> seen;

  SecondLaunchCallback callback() {
    return [this](const ShellApp&, std::vector<std::string> arguments, std::string working_dir) {
      std::lock_guard lock(mutex);
      seen.push_back({std::move(working_dir), std::move(arguments)});
      changed.notify_all();
    };
  }
  std::vector<SecondLaunch> wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() >= count; });
    return seen;
  }
};

class SingleInstance : public ::testing::Test {
 protected:
  int connect_socket() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  void send_and_close(const std::string& bytes) {
    int fd = connect_socket();
    ASSERT_GE(fd, 0);
    std::string_view rest = bytes;
    while (!rest.empty()) {
      ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (sent <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    ::close(fd);
  }

  testing_support::TempDir runtime;
  testing_support::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
  testing_support::FakeApp fake = make_fake_app();
  std::filesystem::path socket_path = runtime.path() / "com_mervalune_desk_si.sock";
  Launches launches;
  ShellPlugin plugin = single_instance_plugin(launches.callback());
};

TEST_F(SingleInstance, ListensOnAPrivateSocketAndRemovesItAtExit) {
  ASSERT_TRUE(plugin.initialize(fake.app, Json()));
  struct stat status {};
  ASSERT_EQ(::lstat(socket_path.c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  std::vector<std::string> taken;
  manage_state<SecondLaunchArgumentsHook>(
      fake.app,
      [&](const ShellApp&, const std::vector<std::string>& arguments) { taken = arguments; });
  send_and_close("/home/u\0\0mervalune-desk://signin?code=C&state=S\0\0--flag"s);
  auto seen = launches.wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].working_dir, "/home/u");
  EXPECT_EQ(seen[0].arguments,
            (std::vector<std::string>{"mervalune-desk://signin?code=C&state=S", "--flag"}));
  // The arguments reach the hook on the main thread only.
  EXPECT_TRUE(taken.empty());
  fake.backend->run_posted();
  EXPECT_EQ(taken, seen[0].arguments);

  // A launch without arguments only calls back.
  taken.clear();
  send_and_close("/home/u\0\0"s);
  ASSERT_EQ(launches.wait_for(2).size(), 2u);
  EXPECT_EQ(fake.backend->posted_count(), 0u);

  plugin.on_exit(fake.app);
  EXPECT_FALSE(std::filesystem::exists(socket_path));
}

TEST_F(SingleInstance, HostileHandOffsChangeNothingAndListeningGoesOn) {
  ASSERT_TRUE(plugin.initialize(fake.app, Json()));
  int half_written = connect_socket();
  ASSERT_GE(half_written, 0);
  ASSERT_EQ(::send(half_written, "/home/u", 7, MSG_NOSIGNAL), 7);

  send_and_close("no separator at all");
  send_and_close("");
  send_and_close("/home/u\0\0a\0b"s);
  send_and_close("/home/u\0\0"s + std::string(MAX_HAND_OFF_BYTES, 'a'));
  send_and_close("/home/u\0\0good"s);

  auto seen = launches.wait_for(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  seen = launches.wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].arguments, std::vector<std::string>{"good"});

  ::close(half_written);
  plugin.on_exit(fake.app);
}

TEST_F(SingleInstance, ReplacesAStaleSocket) {
  {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // left behind, as after a crash
  }
  ASSERT_EQ(connect_socket(), -1);
  ASSERT_TRUE(plugin.initialize(fake.app, Json()));
  send_and_close("/w\0\0"s);
  EXPECT_EQ(launches.wait_for(1).size(), 1u);
  plugin.on_exit(fake.app);
}

TEST_F(SingleInstance, LeavesAnythingElseUnderItsNameAlone) {
  std::ofstream(socket_path) << "not a socket";
  ASSERT_TRUE(plugin.initialize(fake.app, Json()));
  plugin.on_exit(fake.app);
  std::ifstream kept(socket_path);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "not a socket");
}

TEST_F(SingleInstance, SecondLaunchHandsOverAndExitsWithZero) {
  ASSERT_TRUE(plugin.initialize(fake.app, Json()));
  auto style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must share the listener's socket
  EXPECT_EXIT(
      {
        auto second = single_instance_plugin([](const ShellApp&, auto, auto) {});
        [[maybe_unused]] auto ignored = second.initialize(fake.app, Json());
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
  auto seen = launches.wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].working_dir, std::filesystem::current_path().string());
  EXPECT_EQ(seen[0].arguments, launch_arguments());
  plugin.on_exit(fake.app);
}

}  // namespace
}  // namespace shell
