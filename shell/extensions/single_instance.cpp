#include "shell/extensions/single_instance.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <asio/local/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "shell/extensions/hand_off.hpp"
#include "shell/runtime.hpp"

namespace shell {

namespace {

using Socket = asio::local::stream_protocol::socket;
using Acceptor = asio::local::stream_protocol::acceptor;

// A later launch writes its message as soon as it has connected: a peer that has sent nothing
// within the first timeout is dropped, and so is a hand-off that is not complete within the second.
constexpr auto FIRST_BYTE_TIMEOUT = std::chrono::seconds(1);
constexpr auto HAND_OFF_TIMEOUT = std::chrono::seconds(5);
constexpr std::size_t MAX_CONNECTIONS = 16;
constexpr auto ACCEPT_RETRY_DELAY = std::chrono::milliseconds(100);
constexpr auto STOP_TIMEOUT = std::chrono::seconds(1);
// A later launch's whole hand-off, from its connect to its last byte sent.
constexpr auto HAND_OFF_LIMIT = std::chrono::seconds(3);

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool peer_is_this_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return length == sizeof credentials && credentials.uid == ::geteuid();
}

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

std::string working_dir() {
  std::error_code error;
  auto path = std::filesystem::current_path(error);
  return error ? std::string() : path.string();
}

using Deadline = std::chrono::steady_clock::time_point;

// Blocking connects and sends on `fd` give up at `deadline`; false when it has passed. (A zero
// timeout would mean no limit at all.)
bool limit_until(int fd, Deadline deadline) {
  auto left =
      std::chrono::ceil<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
  if (left <= std::chrono::microseconds::zero()) return false;
  auto seconds = std::chrono::floor<std::chrono::seconds>(left);
  timeval timeout{static_cast<time_t>(seconds.count()),
                  static_cast<suseconds_t>((left - seconds).count())};
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) == 0;
}

bool send_all(int fd, std::string_view bytes, Deadline deadline) {
  while (!bytes.empty()) {
    if (!limit_until(fd, deadline)) return false;
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

enum class Probe { NoInstance, Stale, Unusable };

// Hands this launch to a running instance of this user and ends the process with status 0.
// Otherwise answers what it found at the socket's place. Bounded in time: a listener that takes
// no one in (its queue full, whoever filled it) or reads nothing costs this launch at most
// HAND_OFF_LIMIT, and the launch then runs on its own.
Probe hand_off_or_probe(const sockaddr_un& address, const LaunchActivation& activation) {
  auto deadline = std::chrono::steady_clock::now() + HAND_OFF_LIMIT;
  // Where the folder is shared (/tmp), someone else may hold our name: a socket that is not this
  // user's is never ours, so it is neither connected to nor obeyed nor taken over.
  struct stat status {};
  if (::lstat(address.sun_path, &status) != 0) {
    return errno == ENOENT ? Probe::NoInstance : Probe::Unusable;
  }
  if (!S_ISSOCK(status.st_mode) || status.st_uid != ::geteuid()) return Probe::Unusable;

  FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd || !limit_until(fd.get(), deadline)) return Probe::Unusable;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == ENOENT) return Probe::NoInstance;
    if (errno == ECONNREFUSED) return Probe::Stale;
    return Probe::Unusable;  // EAGAIN: the deadline passed with the listener's queue full
  }
  // The file was ours when we looked; the peer is checked as well, should it have changed since.
  if (!peer_is_this_user(fd.get())) return Probe::Unusable;
  if (!send_all(fd.get(), hand_off_message({working_dir(), launch_arguments(), activation}),
                deadline)) {
    return Probe::Unusable;  // not all taken in time: this launch is not lost with the instance
  }
  ::close(fd.release());
  std::fflush(nullptr);
  std::_Exit(0);
}

// Removes a socket no one listens on, if it is one of ours.
bool remove_stale_socket(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT;
  if (!S_ISSOCK(status.st_mode) || status.st_uid != ::geteuid()) return false;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// Binds and listens; the socket file is created 0600 so it is never open to others.
FileDescriptor bind_socket(const sockaddr_un& address) {
  FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return fd;
  mode_t previous = ::umask(0177);
  int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int bind_error = errno;
  ::umask(previous);
  if (bound != 0) {
    errno = bind_error;
    return FileDescriptor();
  }
  ::chmod(address.sun_path, 0600);
  if (::listen(fd.get(), SOMAXCONN) != 0) {
    ::unlink(address.sun_path);
    return FileDescriptor();
  }
  return fd;
}

struct Connection;

// Accepts later launches on the runtime's workers; everything it does runs on one strand.
struct Listener : std::enable_shared_from_this<Listener> {
  Listener(asio::any_io_executor executor, ShellApp app, SecondLaunchCallback callback)
      : strand(asio::make_strand(executor)),
        acceptor(strand),
        retry(strand),
        app(std::move(app)),
        callback(std::move(callback)) {}

  void accept();
  void make_room();
  void deliver(std::string_view message);
  void stop();

  asio::strand<asio::any_io_executor> strand;
  Acceptor acceptor;
  asio::steady_timer retry;
  std::optional<ShellApp> app;  // let go at exit
  SecondLaunchCallback callback;
  std::vector<std::shared_ptr<Connection>> connections;  // oldest first
};

// One hand-off: read to the end, within the size and time limits.
struct Connection : std::enable_shared_from_this<Connection> {
  Connection(std::shared_ptr<Listener> listener, Socket socket)
      : listener(std::move(listener)),
        socket(std::move(socket)),
        deadline(this->listener->strand) {}

  void start() {
    started = std::chrono::steady_clock::now();
    close_at(started + FIRST_BYTE_TIMEOUT);
    read();
  }

  void close_at(std::chrono::steady_clock::time_point time) {
    deadline.expires_at(time);
    deadline.async_wait([self = shared_from_this()](std::error_code error) {
      if (error) return;
      if (self->heard && self->deadline.expiry() < self->started + HAND_OFF_TIMEOUT) {
        self->close_at(self->started + HAND_OFF_TIMEOUT);
        return;
      }
      self->close();
    });
  }

  void read() {
    socket.async_read_some(asio::buffer(chunk),
                           [self = shared_from_this()](std::error_code error, std::size_t size) {
                             if (error == asio::error::eof) {
                               std::string complete = std::move(self->message);
                               self->close();
                               self->listener->deliver(complete);
                               return;
                             }
                             if (error || self->message.size() + size > MAX_HAND_OFF_BYTES) {
                               self->close();
                               return;
                             }
                             self->heard = true;
                             self->message.append(self->chunk.data(), size);
                             self->read();
                           });
  }

  void close() {
    deadline.cancel();
    std::error_code ignored;
    socket.close(ignored);
    std::erase(listener->connections, shared_from_this());
  }

  std::shared_ptr<Listener> listener;
  Socket socket;
  asio::steady_timer deadline;
  std::chrono::steady_clock::time_point started;
  bool heard = false;  // some bytes have come
  std::string message;
  std::array<char, 4096> chunk{};
};

void Listener::accept() {
  acceptor.async_accept([self = shared_from_this()](std::error_code error, Socket socket) {
    if (error == asio::error::operation_aborted || !self->acceptor.is_open()) return;
    if (error) {
      // Out of descriptors and the like: try again shortly rather than spin or give up.
      self->retry.expires_after(ACCEPT_RETRY_DELAY);
      self->retry.async_wait([self](std::error_code waited) {
        if (!waited) self->accept();
      });
      return;
    }
    if (peer_is_this_user(socket.native_handle())) {
      if (self->connections.size() >= MAX_CONNECTIONS) self->make_room();
      auto connection = std::make_shared<Connection>(self, std::move(socket));
      self->connections.push_back(connection);
      connection->start();
    }
    self->accept();
  });
}

// Full: the oldest peer that has sent nothing goes, else the oldest one, so that peers holding
// connections open cannot keep a real launch out.
void Listener::make_room() {
  auto idle =
      std::ranges::find_if(connections, [](auto& connection) { return !connection->heard; });
  auto going = idle != connections.end() ? *idle : connections.front();
  going->close();
}

void Listener::deliver(std::string_view message) {
  if (!app) return;
  auto launch = parse_hand_off(message);
  if (!launch) return;
  try {
    // The callback goes first, so that the launcher's id or token reaches the window before the
    // arguments (a deep link among them) bring the window forward again.
    auto* hook = try_app_state<SecondLaunchArgumentsHook>(*app);
    auto arguments = launch->arguments;
    callback(*app, std::move(launch->arguments), std::move(launch->working_dir),
             std::move(launch->activation));
    if (hook != nullptr && !arguments.empty()) {
      run_on_main_thread(*app, [app = *app, take = hook->take, arguments = std::move(arguments)] {
        take(app, arguments);
      });
    }
  } catch (const std::exception&) {
    // A failed hand-off changes nothing; the listener goes on.
  }
}

void Listener::stop() {
  std::error_code ignored;
  acceptor.close(ignored);
  retry.cancel();
  auto open = std::move(connections);
  for (auto& connection : open) connection->close();
  app.reset();
}

struct Instance {
  std::filesystem::path path;
  std::optional<std::pair<dev_t, ino_t>> socket_file;  // what we bound, to remove only that
  std::shared_ptr<Listener> listener;
};

std::optional<std::pair<dev_t, ino_t>> file_identity(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return std::pair{status.st_dev, status.st_ino};
}

void listen_for_launches(Instance& instance, const ShellApp& app, FileDescriptor fd,
                         SecondLaunchCallback callback) {
  instance.socket_file = file_identity(instance.path);
  auto listener = std::make_shared<Listener>(app_runtime(app).workers(), app, std::move(callback));
  std::error_code error;
  listener->acceptor.assign(asio::local::stream_protocol(), fd.release(), error);
  if (error) return;
  instance.listener = listener;
  asio::post(listener->strand, [listener] { listener->accept(); });
}

// A second launch ends here. When the name cannot be had (someone else's file under it, an
// instance that does not take the launch in time, no usable runtime folder) the program runs on
// its own: it takes no later launches, and the name is left as it is. The name is where every
// launch of this user looks, so a listener under another name would never be found; and any
// other fixed name in a shared folder could be taken the same way.
void start(Instance& instance, const ShellApp& app, const SecondLaunchCallback& callback,
           const LaunchActivation& activation) {
  instance.path = runtime_dir() / single_instance_socket_name(app_config(app).identifier);
  auto address = socket_address(instance.path);
  if (!address) return;
  // Another launch may take the name between our look and our bind; then look again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    switch (hand_off_or_probe(*address, activation)) {
      case Probe::Unusable:
        return;
      case Probe::Stale:
        if (!remove_stale_socket(instance.path)) return;
        break;
      case Probe::NoInstance:
        break;
    }
    auto fd = bind_socket(*address);
    if (fd) return listen_for_launches(instance, app, std::move(fd), callback);
    if (errno != EADDRINUSE) return;
  }
}

void stop(Instance& instance) {
  if (auto listener = std::exchange(instance.listener, nullptr)) {
    auto stopped = std::make_shared<std::promise<void>>();
    auto done = stopped->get_future();
    asio::post(listener->strand, [listener, stopped] {
      listener->stop();
      stopped->set_value();
    });
    done.wait_for(STOP_TIMEOUT);
  }
  if (instance.socket_file && file_identity(instance.path) == instance.socket_file) {
    ::unlink(instance.path.c_str());
  }
  instance.socket_file.reset();
}

}  // namespace

ShellPlugin single_instance_plugin(SecondLaunchCallback on_second_launch) {
  auto instance = std::make_shared<Instance>();
  ShellPlugin plugin;
  plugin.name = "single-instance";
  // Read now: the toolkit takes it out of the environment when it starts.
  plugin.initialize = [instance, on_second_launch = std::move(on_second_launch),
                       activation = launcher_activation()](const ShellApp& app,
                                                           const Json&) -> Result<> {
    start(*instance, app, on_second_launch, activation);
    return {};
  };
  plugin.on_exit = [instance](const ShellApp&) { stop(*instance); };
  return plugin;
}

}  // namespace shell
