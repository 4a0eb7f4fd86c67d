/*
 * Tests the single-instance extension. The first instance's plugin listens on a Unix socket in
 * XDG_RUNTIME_DIR, and a later launch connects and writes a hand-off message. The listener parses
 * that message and reports it through a SecondLaunchCallback called off the test thread. The
 * fixture creates a runtime folder, points XDG_RUNTIME_DIR at it and builds a plugin whose
 * callback records into Launches; each test calls initialize first and on_exit last. The tests
 * cover the message format and its limits, malformed and partial writes, existing files at the
 * socket path, peers of another user, and the forwarding of launches to window focus.
 */
#include "shell/extensions/single_instance.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "shell/extensions/hand_off.hpp"
#include "src/focus.hpp"
#include "support/fake_backend.hpp"
#include "support/temp_dir.hpp"

namespace shell {
namespace {

using namespace std::string_literals;
using testing_support::make_fake_app;

// Layout: optional NUL-led KEY=value entries for the startup id and activation token, then the
// folder, a double NUL, and arguments separated by double NULs. An empty argument therefore
// appears as four NULs in a row. A startup id containing a newline, or a token longer than
// MAX_ACTIVATION_BYTES, is left out, and an empty folder leaves just the separator.
TEST(HandOff, MessageFormat) {
  EXPECT_EQ(hand_off_message({"/home/u", {}, {}}), "/home/u\0\0"s);
  EXPECT_EQ(hand_off_message({"/home/u", {"a", "", "b"}, {}}), "/home/u\0\0a\0\0\0\0b"s);
  EXPECT_EQ(hand_off_message({"/home/u", {"a"}, {"x_TIME7", "tok"}}),
            "\0DESKTOP_STARTUP_ID=x_TIME7\0\0XDG_ACTIVATION_TOKEN=tok\0/home/u\0\0a"s);
  // What could not be read back is left out.
  EXPECT_EQ(hand_off_message({"", {}, {"bad\nid", std::string(MAX_ACTIVATION_BYTES + 1, 't')}}),
            "\0\0"s);
  // Dots and dashes in the identifier become underscores, and _si.sock is appended.
  EXPECT_EQ(single_instance_socket_name("com.mervalune-desk.app"),
            "com_mervalune_desk_app_si.sock");
}

// A message needs the double NUL after the folder, and double NULs between arguments; a single NUL
// or a trailing run of three is refused. Each activation entry must use a known key, at most once,
// with a non-empty value of at most MAX_ACTIVATION_BYTES bytes and no tab or DEL. The value may
// itself contain '=', and the two keys may come in either order.
TEST(HandOff, ParsesWhatASecondLaunchWrites) {
  struct Case {
    std::string message;
    std::optional<SecondLaunch> expected;
  };
  for (const auto& [message, expected] : std::vector<Case>{
           {"/home/u\0\0"s, SecondLaunch{"/home/u", {}, {}}},
           {"/home/u\0\0mervalune-desk://x\0\0--flag"s,
            SecondLaunch{"/home/u", {"mervalune-desk://x", "--flag"}, {}}},
           {"/home/u\0\0a\0\0\0\0b"s, SecondLaunch{"/home/u", {"a", "", "b"}, {}}},
           {"\0\0a"s, SecondLaunch{"", {"a"}, {}}},
           {"", std::nullopt},
           {"/home/u", std::nullopt},
           {"/home/u\0a"s, std::nullopt},
           {"/home/u\0\0a\0b"s, std::nullopt},
           {"/home/u\0\0a\0\0\0"s, std::nullopt},
           // The launcher's id and token go before the folder.
           {"\0DESKTOP_STARTUP_ID=gnome-shell/App 1/9-0-host_TIME123\0/home/u\0\0a"s,
            SecondLaunch{"/home/u", {"a"}, {"gnome-shell/App 1/9-0-host_TIME123", ""}}},
           {"\0XDG_ACTIVATION_TOKEN=a=b\0\0\0"s, SecondLaunch{"", {}, {"", "a=b"}}},
           {"\0XDG_ACTIVATION_TOKEN=t\0\0DESKTOP_STARTUP_ID=s\0/w\0\0"s,
            SecondLaunch{"/w", {}, {"s", "t"}}},
           {"\0DESKTOP_STARTUP_ID="s + std::string(MAX_ACTIVATION_BYTES, 's') + "\0/w\0\0"s,
            SecondLaunch{"/w", {}, {std::string(MAX_ACTIVATION_BYTES, 's'), ""}}},
           {"\0DESKTOP_STARTUP_ID="s + std::string(MAX_ACTIVATION_BYTES + 1, 's') + "\0/w\0\0"s,
            std::nullopt},
           {"\0DESKTOP_STARTUP_ID=\0/w\0\0"s, std::nullopt},
           {"\0DESKTOP_STARTUP_ID=a\tb\0/w\0\0"s, std::nullopt},
           {"\0DESKTOP_STARTUP_ID=a\x7f\0/w\0\0"s, std::nullopt},
           {"\0DESKTOP_STARTUP_ID=a\0\0DESKTOP_STARTUP_ID=b\0/w\0\0"s, std::nullopt},
           {"\0HOME=/root\0/w\0\0"s, std::nullopt},
           {"\0DESKTOP_STARTUP_ID\0/w\0\0"s, std::nullopt},
           {"\0DESKTOP_STARTUP_ID=a"s, std::nullopt},
           {"\0DESKTOP_STARTUP_ID=a\0/w"s, std::nullopt},
       }) {
    auto parsed = parse_hand_off(message);
    ASSERT_EQ(parsed.has_value(), expected.has_value()) << message;
    if (parsed) {
      EXPECT_EQ(parsed->working_dir, expected->working_dir);
      EXPECT_EQ(parsed->arguments, expected->arguments);
      EXPECT_EQ(parsed->activation, expected->activation);
    }
  }
  // Round trip over every mix of arguments, activation and folder: whatever hand_off_message
  // writes, parse_hand_off must read back unchanged.
  for (auto& arguments : std::vector<std::vector<std::string>>{{"x"}, {"a", "b"}, {"", "x"}}) {
    for (auto& activation : std::vector<LaunchActivation>{{}, {"s_TIME1", ""}, {"s", "t"}}) {
      for (auto& folder : {"/w"s, ""s}) {
        auto parsed = parse_hand_off(hand_off_message({folder, arguments, activation}));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->working_dir, folder);
        EXPECT_EQ(parsed->arguments, arguments);
        EXPECT_EQ(parsed->activation, activation);
      }
    }
  }
}

// Splits a NUL-separated command line and drops its first entry. An empty entry in the middle is
// kept, and the trailing NUL adds nothing.
TEST(HandOff, CommandLineDropsTheProgramName) {
  EXPECT_EQ(split_command_line("prog\0a\0\0b\0"s), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(split_command_line("prog\0"s).empty());
  EXPECT_TRUE(split_command_line("").empty());
}

// Records the launches the listener reports, from whichever thread.
struct Launches {
  // Guards seen, which the listener's thread writes and the test thread reads.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<SecondLaunch> seen;

  // then runs before the launch is recorded, so once wait_for sees a launch, the chained handler
  // has already finished.
  SecondLaunchCallback callback(SecondLaunchCallback then = nullptr) {
    return [this, then](const ShellApp& app, std::vector<std::string> arguments,
                        std::string working_dir, LaunchActivation activation) {
      if (then) then(app, arguments, working_dir, activation);
      std::lock_guard lock(mutex);
      seen.push_back({std::move(working_dir), std::move(arguments), std::move(activation)});
      changed.notify_all();
    };
  }
  // Waits up to ten seconds for at least count launches and returns a copy of everything seen. On
  // a timeout it returns fewer, which the callers' size checks then report.
  std::vector<SecondLaunch> wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() >= count; });
    return seen;
  }
};

class SingleInstance : public ::testing::Test {
 protected:
  // Returns a connected descriptor, or -1 when nothing accepts at the path, as with a stale socket
  // file.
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
  // Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an error return instead of
  // SIGPIPE, and the loop then stops. Closing the socket marks the end of the message.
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

  // Members are built in declaration order: the folder, then XDG_RUNTIME_DIR set to it, then the
  // app and the plugin. The variable is therefore in place before any plugin is initialised.
  testing_support::TempDir runtime;
  testing_support::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
  testing_support::FakeApp fake = make_fake_app();
  // Where the plugin is expected to listen for the fake app.
  std::filesystem::path socket_path = runtime.path() / "com_mervalune_desk_si.sock";
  Launches launches;
  ShellPlugin plugin = single_instance_plugin(launches.callback());
};

// The socket must have mode 0600, so only its owner can connect. lstat checks the path itself, not
// what a link would point to.
TEST_F(SingleInstance, ListensOnAPrivateSocketAndRemovesItAtExit) {
  ASSERT_TRUE(plugin.initialize(fake.app, Json()));
  struct stat status {};
  ASSERT_EQ(::lstat(socket_path.c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  std::vector<std::string> taken;
  // Once a hook is registered, arguments also go to it, but only through the backend's posted
  // queue.
  manage_state<SecondLaunchArgumentsHook>(
      fake.app,
      [&](const ShellApp&, const std::vector<std::string>& arguments) { taken = arguments; });
  send_and_close("/home/u\0\0mervalune-desk://signin?code=C&state=S\0\0--flag"s);
  auto seen = launches.wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].working_dir, "/home/u");
  EXPECT_EQ(seen[0].arguments,
            (std::vector<std::string>{"mervalune-desk://signin?code=C&state=S", "--flag"}));
  // The arguments reach the hook on the main thread only. They are queued right after the
  // callback has run, which the wait above does not cover.
  for (int tries = 0; fake.backend->posted_count() == 0 && tries < 1000; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // taken stays empty until run_posted drains the queue on this thread.
  EXPECT_TRUE(taken.empty());
  fake.backend->run_posted();
  EXPECT_EQ(taken, seen[0].arguments);

  // A launch without arguments only calls back.
  taken.clear();
  send_and_close("/home/u\0\0"s);
  ASSERT_EQ(launches.wait_for(2).size(), 2u);
  // A launch with no arguments posts nothing for the hook.
  EXPECT_EQ(fake.backend->posted_count(), 0u);

  plugin.on_exit(fake.app);
  EXPECT_FALSE(std::filesystem::exists(socket_path));
}

// One peer stays connected after writing only part of a message. The others send no separator,
// nothing at all, single-NUL argument splits and a message longer than MAX_HAND_OFF_BYTES, and
// none of these reach the callback. The final valid message still does, so the half-written peer
// does not stall the listener.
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

  // The first wait returns at the good launch. The pause then gives any wrongly accepted message
  // time to arrive before the count is checked again.
  auto seen = launches.wait_for(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  seen = launches.wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].arguments, std::vector<std::string>{"good"});

  ::close(half_written);
  plugin.on_exit(fake.app);
}

// A socket file that was bound and then closed refuses connections, and initialize must take over
// the path instead of failing.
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

// A regular file at the socket path survives both initialize and on_exit unchanged, and initialize
// still succeeds.
TEST_F(SingleInstance, LeavesAnythingElseUnderItsNameAlone) {
  std::ofstream(socket_path) << "not a socket";
  ASSERT_TRUE(plugin.initialize(fake.app, Json()));
  plugin.on_exit(fake.app);
  std::ifstream kept(socket_path);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "not a socket");
}

// The child runs a second plugin's initialize against the same socket; it must hand off and exit
// with 0. The exit(1) is reached only if it did not. The parent then sees the child's working
// folder and launch_arguments as the launch.
TEST_F(SingleInstance, SecondLaunchHandsOverAndExitsWithZero) {
  ASSERT_TRUE(plugin.initialize(fake.app, Json()));
  auto style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must share the listener's socket
  EXPECT_EXIT(
      {
        auto second = single_instance_plugin([](const ShellApp&, auto, auto, auto) {});
        [[maybe_unused]] auto ignored = second.initialize(fake.app, Json());
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "");
  // Restores the style, so later death tests run as configured.
  GTEST_FLAG_SET(death_test_style, style);
  auto seen = launches.wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].working_dir, std::filesystem::current_path().string());
  EXPECT_EQ(seen[0].arguments, launch_arguments());
  plugin.on_exit(fake.app);
}

// on_second_instance runs before each launch is recorded. The child sends a token but no startup
// id, so the focus sequence is preceded by an activation request with an empty startup id.
TEST_F(SingleInstance, LaunchersTokenTravelsToTheWindowsFocusRequest) {
  fake.backend->windows["main"];
  auto focusing = single_instance_plugin(launches.callback(tamrok_desktop::on_second_instance));
  ASSERT_TRUE(focusing.initialize(fake.app, Json()));
  auto style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must share the listener's socket
  EXPECT_EXIT(
      {
        ::unsetenv("DESKTOP_STARTUP_ID");
        ::setenv("XDG_ACTIVATION_TOKEN", "wayland-token-42", 1);
        auto second = single_instance_plugin([](const ShellApp&, auto, auto, auto) {});
        [[maybe_unused]] auto ignored = second.initialize(fake.app, Json());
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
  ASSERT_EQ(launches.wait_for(1).size(), 1u);
  fake.backend->run_posted();
  EXPECT_EQ(fake.backend->log,
            (std::vector<std::string>{"activation main startup-id= token=wayland-token-42",
                                      "unminimize main", "show main", "focus main"}));

  // A launcher that gave nothing: the window is only asked to come forward.
  fake.backend->log.clear();
  // Sent directly with no activation entries, so no activation line is logged.
  send_and_close("/w\0\0"s);
  ASSERT_EQ(launches.wait_for(2).size(), 2u);
  fake.backend->run_posted();
  EXPECT_EQ(fake.backend->log,
            (std::vector<std::string>{"unminimize main", "show main", "focus main"}));
  focusing.on_exit(fake.app);
}

// Forty connections that never write must not block the listener; a real launch sent after them is
// still reported.
TEST_F(SingleInstance, IdlePeersDoNotKeepALaunchOut) {
  ASSERT_TRUE(plugin.initialize(fake.app, Json()));
  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) {
    idle.push_back(connect_socket());
    ASSERT_GE(idle.back(), 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // all accepted, all silent
  send_and_close("/w\0\0mervalune-desk://signin?code=C&state=S"s);
  auto seen = launches.wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].arguments, std::vector<std::string>{"mervalune-desk://signin?code=C&state=S"});
  for (int fd : idle) ::close(fd);
  plugin.on_exit(fake.app);
}

// The launch sends four bytes, then twenty silent peers connect. The rest of the launch, sent
// afterwards, must still arrive and be reported.
TEST_F(SingleInstance, AFullListenerDropsASilentPeerNotALaunchHalfSent) {
  ASSERT_TRUE(plugin.initialize(fake.app, Json()));
  std::string message = "/w\0\0mervalune-desk://signin?code=C&state=S"s;
  int launch = connect_socket();
  ASSERT_GE(launch, 0);
  ASSERT_EQ(::send(launch, message.data(), 4, MSG_NOSIGNAL), 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // its first bytes have been read
  std::vector<int> silent;
  for (int i = 0; i < 20; ++i) {
    silent.push_back(connect_socket());
    ASSERT_GE(silent.back(), 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // all accepted, room made
  EXPECT_EQ(::send(launch, message.data() + 4, message.size() - 4, MSG_NOSIGNAL),
            static_cast<ssize_t>(message.size() - 4));
  ::close(launch);
  auto seen = launches.wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].arguments, std::vector<std::string>{"mervalune-desk://signin?code=C&state=S"});
  for (int fd : silent) ::close(fd);
  plugin.on_exit(fake.app);
}

// message_of gives exactly size bytes: the four-byte prefix plus size minus four fill bytes. MAX
// plus one is refused and MAX passes, so the limit counts the whole message.
TEST_F(SingleInstance, HandOffOfExactlyTheLimitPassesOneByteMoreDoesNot) {
  ASSERT_TRUE(plugin.initialize(fake.app, Json()));
  auto message_of = [](std::size_t size, char fill) {
    return "/w\0\0"s + std::string(size - 4, fill);
  };
  // The oversized message is sent first, so if it were wrongly kept it would be seen before the
  // valid one.
  send_and_close(message_of(MAX_HAND_OFF_BYTES + 1, 'x'));
  send_and_close(message_of(MAX_HAND_OFF_BYTES, 'a'));
  ASSERT_EQ(launches.wait_for(1).size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto seen = launches.wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].arguments.size(), 1u);
  EXPECT_EQ(seen[0].arguments[0], std::string(MAX_HAND_OFF_BYTES - 4, 'a'));
  plugin.on_exit(fake.app);
}

// Runs `body` in a child process switched to the unprivileged user nobody (65534); its exit
// status.
int as_nobody(const std::function<bool()>& body) {
  // setgroups comes before setgid and setuid because it needs the privilege that setuid gives up,
  // and body runs only if all three succeed. The child leaves with _exit, so no test or static
  // teardown runs a second time. The function returns -1 if the child did not exit normally.
  pid_t child = ::fork();
  if (child == 0) {
    bool done =
        ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 && body();
    ::_exit(done ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Both the folder and the socket are opened to everyone, so user 65534 can connect, yet the
// callback must see only this user's launch.
TEST_F(SingleInstance, HandOffFromAnotherUserIsIgnored) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_TRUE(plugin.initialize(fake.app, Json()));
  // Open the folder and the socket to everyone, so that only the peer check stands between.
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(socket_path.c_str(), 0666), 0);
  ASSERT_EQ(as_nobody([&] {
              int fd = connect_socket();
              if (fd < 0) return false;
              // The instance may already have hung up on it: what counts is that it got in.
              std::string message = "/tmp\0\0mervalune-desk://signin?code=X&state=X"s;
              [[maybe_unused]] auto sent = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
              ::close(fd);
              return true;
            }),
            0);
  // Sent after the other user's message, so once this one is seen, the earlier one has had its
  // chance to arrive.
  send_and_close("/w\0\0mine"s);
  ASSERT_EQ(launches.wait_for(1).size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto seen = launches.wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].arguments, std::vector<std::string>{"mine"});
  plugin.on_exit(fake.app);
}

// A stale socket owned by user 65534 keeps its inode and owner through initialize and on_exit.
TEST_F(SingleInstance, LeavesAStaleSocketOfAnotherUserAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own a file as another user";
  {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  ASSERT_EQ(::chown(socket_path.c_str(), 65534, 65534), 0);
  struct stat before {};
  ASSERT_EQ(::lstat(socket_path.c_str(), &before), 0);

  ASSERT_TRUE(plugin.initialize(fake.app, Json()));
  struct stat after {};
  ASSERT_EQ(::lstat(socket_path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, 65534u);
  EXPECT_EQ(connect_socket(), -1);  // and this instance does not listen there
  plugin.on_exit(fake.app);
  EXPECT_TRUE(std::filesystem::exists(socket_path));
}

// A listener that takes no one in: it is never accepted from and its queue (of one) is full.
// Held by a child process of user `uid` until the object goes.
class FullListener {
 public:
  // ready carries one status byte from child to parent. The parent keeps hold's write end open,
  // and the child blocks reading it, so the child and its listener live until release closes it.
  // If either pipe fails, no child is made and ok stays false.
  FullListener(const std::filesystem::path& path, uid_t uid) {
    int ready[2];
    int hold[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(hold[1]);
      bool as_user = uid == ::geteuid() ||
                     (::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0);
      // Only a child that took on the user and filled its queue reports '1'.
      char done = as_user && listen_full(path) ? '1' : '0';
      [[maybe_unused]] auto written = ::write(ready[1], &done, 1);
      [[maybe_unused]] auto held = ::read(hold[0], &done, 1);  // until the test lets go
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    char done = '0';
    // A child that dies before writing makes read return 0, so ok stays false.
    ok_ = ::read(ready[0], &done, 1) == 1 && done == '1';
    ::close(ready[0]);
  }
  ~FullListener() { release(); }
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;

  bool ok() const { return ok_; }
  // Closing hold ends the child's blocking read, so it exits and the wait returns. exchange makes
  // a second call do nothing, so the destructor can run after an explicit release.
  void release() {
    if (hold_ >= 0) ::close(std::exchange(hold_, -1));
    if (child_ > 0) ::waitpid(std::exchange(child_, -1), nullptr, 0);
  }

 private:
  // With backlog 0, the filler's connect takes the single queue place, so the non-blocking probe
  // fails with EAGAIN, confirming the queue is full. Mode 0777 lets any user try to connect.
  static bool listen_full(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    auto* name = reinterpret_cast<sockaddr*>(&address);
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    int filler = ::socket(AF_UNIX, SOCK_STREAM, 0);
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    return ::bind(listener, name, sizeof address) == 0 && ::chmod(path.c_str(), 0777) == 0 &&
           ::listen(listener, 0) == 0 && ::connect(filler, name, sizeof address) == 0 &&
           ::connect(probe, name, sizeof address) != 0 && errno == EAGAIN;
  }

  pid_t child_ = -1;
  int hold_ = -1;
  bool ok_ = false;
};

// The program starts beside a listener that takes no one in, and leaves its socket alone: one of
// another user in a shared folder (never ours, not even connected to), and one of this user that
// is stuck (given up after a bounded wait).
TEST_F(SingleInstance, StartsOnItsOwnBesideAListenerThatTakesNoOneIn) {
  for (uid_t owner : {::geteuid(), uid_t{65534}}) {
    SCOPED_TRACE(owner);
    if (owner != ::geteuid() && ::geteuid() != 0) continue;  // needs root to act as another user
    ASSERT_EQ(::chmod(runtime.path().c_str(), 01777), 0);    // shared, as /tmp
    // Clears the previous iteration's socket, so the child can bind the path.
    std::filesystem::remove(socket_path);
    FullListener full(socket_path, owner);
    ASSERT_TRUE(full.ok());
    struct stat before {};
    ASSERT_EQ(::lstat(socket_path.c_str(), &before), 0);
    ASSERT_EQ(before.st_uid, owner);

    auto instance = single_instance_plugin(launches.callback());
    // initialize runs on another thread, so a hang shows as a timeout instead of blocking the
    // test. On a timeout the listener is released, letting the thread finish and get() return.
    auto started = std::async(std::launch::async,
                              [&] { return instance.initialize(fake.app, Json()).has_value(); });
    bool in_time = started.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!in_time) full.release();  // lets the launch go, to end the test
    EXPECT_TRUE(in_time) << "start-up waited on the socket";
    EXPECT_TRUE(started.get());

    instance.on_exit(fake.app);
    struct stat after {};
    // The other listener's file is untouched: same inode, same owner.
    EXPECT_EQ(::lstat(socket_path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, owner);
  }
}

}  // namespace
}  // namespace shell
