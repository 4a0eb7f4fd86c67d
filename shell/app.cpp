/*
 * Implements the application handle's services over the shared ShellState: context and config
 * access, main-thread dispatch through the backend, per-user folders, a registry of values keyed
 * by type, and an event bus. The registry and the listener table each have their own mutex.
 * emit_event copies the matching listeners under the lock and calls them without it on the main
 * thread, so a listener may itself call listen_event.
 */
#include "shell/app.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "context/semver.hpp"
#include "shell/shell_state.hpp"

namespace shell {

const AppContext& app_context(const ShellApp& app) {
  return app.state().context;
}
const AppConfig& app_config(const ShellApp& app) {
  return app.state().context.config;
}

std::string package_version(const ShellApp& app) {
  return tamrok_desktop::to_string(app.state().context.package.version);
}

Runtime& app_runtime(const ShellApp& app) {
  return *app.state().runtime;
}

bool on_main_thread(const ShellApp& app) {
  return app.state().backend->on_main_thread();
}

void run_on_main_thread(const ShellApp& app, std::function<void()> task) {
  if (on_main_thread(app)) {
    // On the main thread the task runs before this returns, not after tasks already posted.
    task();
  } else {
    app.state().backend->post(std::move(task));
  }
}

void request_exit(const ShellApp& app) {
  auto& backend = *app.state().backend;
  if (backend.on_main_thread()) {
    backend.quit();
  } else {
    // Off the main thread the quit is posted, so it runs on the loop's thread after earlier posts.
    backend.post([&backend] { backend.quit(); });
  }
}

namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // An unset and an empty variable both count as absent.
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;  // relative XDG paths are to be ignored
  return path;
}

std::optional<std::filesystem::path> home_dir() {
  // $HOME wins over the password database.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it sets no limit; 16384 bytes are used then.
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  // Any lookup error, a missing entry or an empty home folder makes the home unknown.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return std::nullopt;
  }
  return found->pw_dir;
}

Result<std::filesystem::path> user_dir(const ShellApp& app, const char* variable,
                                       const char* under_home) {
  // With XDG_DATA_HOME=/d and identifier "com.x" this is "/d/com.x"; otherwise, with home
  // "/home/u", "/home/u/.local/share/com.x".
  if (auto base = absolute_env(variable)) return *base / app_config(app).identifier;
  auto home = home_dir();
  if (!home) return fail("unknown path");
  return *home / under_home / app_config(app).identifier;
}

}  // namespace

Result<std::filesystem::path> app_data_dir(const ShellApp& app) {
  return user_dir(app, "XDG_DATA_HOME", ".local/share");
}

Result<std::filesystem::path> app_cache_dir(const ShellApp& app) {
  return user_dir(app, "XDG_CACHE_HOME", ".cache");
}

std::filesystem::path runtime_dir() {
  // Unlike the per-user folders, this is not joined with the identifier.
  return absolute_env("XDG_RUNTIME_DIR").value_or("/tmp");
}

std::string type_name(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  // On a demangling failure the raw name from the type is used; the unique_ptr frees the buffer
  // __cxa_demangle allocates.
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

namespace detail {

bool manage_erased(const ShellApp& app, std::type_index type, std::shared_ptr<void> value) {
  auto& state = app.state();
  std::lock_guard lock(state.registry_mutex);
  // emplace leaves an existing entry in place and reports false.
  return state.registry.emplace(type, std::move(value)).second;
}

std::shared_ptr<void> find_erased(const ShellApp& app, std::type_index type) {
  auto& state = app.state();
  std::lock_guard lock(state.registry_mutex);
  auto found = state.registry.find(type);
  return found == state.registry.end() ? nullptr : found->second;
}

}  // namespace detail

// Ids come from a counter advanced under the listener lock, so concurrent calls get distinct ids.
EventId listen_event(const ShellApp& app, std::string name, EventListener listener) {
  auto& state = app.state();
  std::lock_guard lock(state.listeners_mutex);
  EventId id = state.next_listener++;
  state.listeners.emplace(std::move(name), std::pair{id, std::move(listener)});
  return id;
}

void emit_event(const ShellApp& app, std::string name, std::string payload) {
  // The handle is captured by value, so the shared state lives until the posted task has run.
  run_on_main_thread(app, [app, name = std::move(name), payload = std::move(payload)] {
    std::vector<EventListener> targets;
    {
      auto& state = app.state();
      std::lock_guard lock(state.listeners_mutex);
      auto [first, last] = state.listeners.equal_range(name);
      // The listeners are copied so that none is called while the lock is held.
      for (auto it = first; it != last; ++it) targets.push_back(it->second.second);
    }
    Event event{name, payload};
    for (auto& listener : targets) listener(event);
  });
}

}  // namespace shell
