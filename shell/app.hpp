// The running application as product code sees it: a cheap handle (ShellApp), the state registry,
// configuration, paths, windows and the event bus.
#pragma once

#include <cxxabi.h>

#include <boost/url/url.hpp>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>

#include "context/app_context.hpp"
#include "shell/error.hpp"

namespace shell {

using tamrok_desktop::AppConfig;
using tamrok_desktop::AppContext;
using tamrok_desktop::WindowSettings;

struct ShellState;
class Runtime;

// Handle to the running application; copies share one application.
class ShellApp {
 public:
  explicit ShellApp(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}
  ShellState& state() const { return *state_; }

 private:
  std::shared_ptr<ShellState> state_;
};

const AppContext& app_context(const ShellApp& app);
const AppConfig& app_config(const ShellApp& app);
std::string package_version(const ShellApp& app);
Runtime& app_runtime(const ShellApp& app);
bool on_main_thread(const ShellApp& app);
// Runs `task` on the main thread: at once when called there, else posted behind earlier posts.
void run_on_main_thread(const ShellApp& app, std::function<void()> task);
// Ends the event loop at once, without asking the pages (extensions' exit work runs).
void request_exit(const ShellApp& app);

// Per-user folders: $XDG_DATA_HOME (else $HOME/.local/share) and $XDG_CACHE_HOME (else
// $HOME/.cache), joined with the identifier. Fails with "unknown path" when there is no home.
Result<std::filesystem::path> app_data_dir(const ShellApp& app);
Result<std::filesystem::path> app_cache_dir(const ShellApp& app);
// The folder for runtime files such as sockets: $XDG_RUNTIME_DIR, else "/tmp".
std::filesystem::path runtime_dir();

// --- state registry -------------------------------------------------------------------------

std::string type_name(const std::type_info& type);

namespace detail {
bool manage_erased(const ShellApp& app, std::type_index type, std::shared_ptr<void> value);
std::shared_ptr<void> find_erased(const ShellApp& app, std::type_index type);
}  // namespace detail

// Registers `value` under its type. Answers false (and keeps the earlier one) if one was there.
template <class T, class... Args>
bool manage_state(const ShellApp& app, Args&&... args) {
  return detail::manage_erased(app, typeid(T), std::make_shared<T>(std::forward<Args>(args)...));
}

// The registered value of type T. Asking before it is registered is a programming error.
template <class T>
T& app_state(const ShellApp& app) {
  auto found = detail::find_erased(app, typeid(T));
  if (!found) fatal("state() called before manage() for " + type_name(typeid(T)));
  return *static_cast<T*>(found.get());
}

template <class T>
T* try_app_state(const ShellApp& app) {
  return static_cast<T*>(detail::find_erased(app, typeid(T)).get());
}

// --- event bus ------------------------------------------------------------------------------

struct Event {
  std::string name;
  std::string payload;  // JSON text
};
using EventId = std::uint64_t;
using EventListener = std::function<void(const Event&)>;

EventId listen_event(const ShellApp& app, std::string name, EventListener listener);
// Calls the listeners of `name` on the main thread (posted there when called elsewhere).
void emit_event(const ShellApp& app, std::string name, std::string payload);

}  // namespace shell
