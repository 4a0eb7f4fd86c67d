/*
 * Backs the shell with records instead of a toolkit. Each call appends a text entry to log, and
 * windows live in a map keyed by label. Tasks from post queue under a mutex and run on the calling
 * thread, either inside run after the ready callback or when a test calls run_posted.
 * make_fake_app puts a FakeBackend, the given context, a runtime and a do-nothing setup into a
 * ShellState. It returns a raw backend pointer next to the app, whose state owns the backend.
 */
#include "support/fake_backend.hpp"

#include <sstream>

namespace testing_support {

// The failure returns before logging, so a failed start leaves no "start" entry.
shell::Result<> FakeBackend::start(const shell::ShellApp&) {
  if (fail_start) return shell::fail("no display");
  log.push_back("start");
  return {};
}

shell::Result<> FakeBackend::install_menu(const shell::Menu& menu) {
  installed_menu = menu;
  log.push_back("install_menu");
  return {};
}

void FakeBackend::run(std::function<void()> ready) {
  log.push_back("run");
  // ready runs before the drain, so tasks it posts are run in this same call.
  ready();
  run_posted();
}

void FakeBackend::post(std::function<void()> task) {
  // post may be called from other threads, so every access to posted_ takes the lock.
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(task));
}

// The queue is swapped out under the lock and the tasks run unlocked, so a task can post more
// without deadlock. The loop repeats until a swap finds nothing: if task A posts B, round one runs
// A, round two runs B, and round three returns.
void FakeBackend::run_posted() {
  for (;;) {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(posted_);
    }
    if (tasks.empty()) return;
    for (auto& task : tasks) task();
  }
}

std::size_t FakeBackend::posted_count() const {
  std::lock_guard lock(mutex_);
  return posted_.size();
}

shell::Result<> FakeBackend::create_window(const shell::WindowBuilder& builder,
                                           const std::string& start_url) {
  // The check comes before the map access, so a failed create leaves no record and no log entry.
  if (fail_create) return shell::fail("cannot create the window");
  // An existing label's record is reused: its URLs, builder and size are overwritten, while shown
  // and x/y stay as they were.
  auto& window = windows[builder.settings.label];
  window.builder = builder;
  window.start_url = start_url;
  window.current_url = start_url;
  // Inner size is cast to int, so a fractional width is truncated.
  window.geometry.width = static_cast<int>(builder.settings.inner_size.width);
  window.geometry.height = static_cast<int>(builder.settings.inner_size.height);
  log.push_back("create " + builder.settings.label + " " + start_url);
  return {};
}

void FakeBackend::show_created_window(const std::string& label) {
  // operator[] makes a record for an unknown label, so showing never fails.
  windows[label].shown = true;
  log.push_back("shown " + label);
}

std::vector<std::string> FakeBackend::web_view_windows() const {
  std::vector<std::string> labels;
  // Labels come out in the map's sorted order, not the order windows were created.
  for (auto& [label, window] : windows) labels.push_back(label);
  return labels;
}

shell::Result<> FakeBackend::window_request(const std::string& label,
                                            const shell::WindowRequest& request) {
  std::ostringstream entry;
  // Only one branch matches each alternative. A request type not listed here leaves the entry
  // empty, and that empty entry is still logged.
  std::visit(
      [&](auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, shell::SetZoom>) entry << "zoom " << label << " " << r.factor;
        if constexpr (std::is_same_v<R, shell::Reload>) entry << "reload " << label;
        if constexpr (std::is_same_v<R, shell::Navigate>) entry << "navigate " << label << " " << r.url;
        if constexpr (std::is_same_v<R, shell::Unminimize>) entry << "unminimize " << label;
        if constexpr (std::is_same_v<R, shell::Show>) entry << "show " << label;
        if constexpr (std::is_same_v<R, shell::Focus>) entry << "focus " << label;
        if constexpr (std::is_same_v<R, shell::UseLaunchActivation>) {
          entry << "activation " << label << " startup-id=" << r.activation.startup_id
                << " token=" << r.activation.activation_token;
        }
      },
      request);
  // The request is logged before either failure check, so failed requests still show in log.
  log.push_back(entry.str());
  // failing_windows is checked first, so a listed label fails even if the window exists.
  if (failing_windows.contains(label)) return shell::fail("window request failed");
  if (!windows.contains(label)) return shell::fail("no such window");
  // Only Navigate changes the record, by moving current_url.
  if (auto* navigate = std::get_if<shell::Navigate>(&request)) windows[label].current_url = navigate->url;
  return {};
}

std::string FakeBackend::web_view_url(const std::string& label) const {
  auto found = windows.find(label);
  // An unknown label gives an empty string rather than a failure.
  return found == windows.end() ? std::string() : found->second.current_url;
}

std::optional<shell::WindowGeometry> FakeBackend::window_geometry(const std::string& label) const {
  auto found = windows.find(label);
  if (found == windows.end()) return std::nullopt;
  return found->second.geometry;
}

void FakeBackend::set_window_geometry(const std::string& label, const shell::WindowGeometry& geometry,
                                      bool restore_position) {
  // An unknown label gets a new record with default geometry.
  auto& window = windows[label];
  auto kept = window.geometry;
  window.geometry = geometry;
  // Without restore_position the old x and y are put back, so only the size changes.
  if (!restore_position) {
    window.geometry.x = kept.x;
    window.geometry.y = kept.y;
  }
  log.push_back("geometry " + label);
}

FakeApp make_fake_app(tamrok_desktop::AppContext context) {
  auto backend = std::make_unique<FakeBackend>();
  // The raw pointer is taken before the move, and it stays valid as long as the app's state holds
  // the backend.
  auto* raw = backend.get();
  auto state = std::make_shared<shell::ShellState>();
  state->context = std::move(context);
  state->backend = std::move(backend);
  state->runtime = std::make_unique<shell::Runtime>(1, 2);
  state->setup = [](const shell::ShellApp&) -> shell::Result<> { return {}; };
  return FakeApp{raw, shell::ShellApp(state)};
}

// Uses the context built from an empty argument list.
FakeApp make_fake_app() { return make_fake_app(tamrok_desktop::build_app_context({})); }

}  // namespace testing_support
