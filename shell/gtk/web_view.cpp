// The web context every window shares and the web view of one window: its scripts, its
// navigation and new-window rules, and recovery from a crashed web process.

#include "shell/crash_recovery.hpp"
#include "shell/gtk/bridge.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "shell/shell_state.hpp"
#include "shell/url.hpp"

namespace shell::gtk {

namespace {

std::string folder_or_empty(const Result<std::filesystem::path>& dir, const char* leaf) {
  return dir ? (*dir / leaf).string() : std::string();
}

std::optional<boost::urls::url> parse_target(const char* uri) {
  if (uri == nullptr) return std::nullopt;
  auto parsed = parse_web_url(uri);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::optional<boost::urls::url> action_target(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  return parse_target(request ? webkit_uri_request_get_uri(request) : nullptr);
}

void ask_new_window(NativeWindow& window, WebKitNavigationAction* action) {
  auto target = action_target(action);
  if (target && window.builder.on_new_window) window.builder.on_new_window(*target, {});
}

// WebKitGTK reports a link clicked with Ctrl or Shift held, or with the middle button, as an
// ordinary navigation that carries the modifiers and the button, not as a new-window action. A
// browser opens such a click in a new tab or window, so it is a new-window request here too.
// This can go once the engine reports such clicks as new-window actions.
bool asks_for_new_window(WebKitNavigationAction* action) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    return false;
  }
  constexpr guint middle_button = 2;
  return (webkit_navigation_action_get_modifiers(action) & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) ||
         webkit_navigation_action_get_mouse_button(action) == middle_button;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto& window = *static_cast<NativeWindow*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      if (asks_for_new_window(action)) {
        ask_new_window(window, action);
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      auto target = action_target(action);
      bool allowed =
          target && (!window.builder.on_navigation || window.builder.on_navigation(*target));
      allowed ? webkit_policy_decision_use(decision) : webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      // A link asking for a new window; window.open() arrives as "create" instead.
      ask_new_window(window, webkit_navigation_policy_decision_get_navigation_action(
                                 WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      return FALSE;  // responses: the engine shows what it can and downloads the rest
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  ask_new_window(*static_cast<NativeWindow*>(data), action);
  return nullptr;  // never a second web view
}

constexpr const char* STOPPED_PAGE = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>This page stopped working</title>
<style>
body { font: 16px/1.5 system-ui, sans-serif; color: #222; background: #fff; margin: 0; }
main { max-width: 34em; margin: 18vh auto 0; padding: 0 24px; }
h1 { font-size: 24px; font-weight: 600; }
</style></head>
<body><main>
<h1>This page stopped working</h1>
<p>It closed unexpectedly several times in a row. To try again, choose View &rsaquo; Reload or
press Ctrl+R.</p>
</main></body></html>
)html";

// A view's crash record, and how many loads of the stopped page are on their way.
struct ViewRecovery {
  CrashRecovery crashes;
  int stopped_page_loads = 0;
};

ViewRecovery& recovery_of(WebKitWebView* view) {
  constexpr const char* key = "desk-crash-recovery";
  auto* recovery = static_cast<ViewRecovery*>(g_object_get_data(G_OBJECT(view), key));
  if (recovery == nullptr) {
    recovery = new ViewRecovery;
    g_object_set_data_full(
        G_OBJECT(view), key, recovery, +[](gpointer p) { delete static_cast<ViewRecovery*>(p); });
  }
  return *recovery;
}

// The stopped page stands in for the page that crashed: the view keeps that page's address, so
// a reload loads it again, not the stopped page.
void show_stopped_page(WebKitWebView* view, ViewRecovery& recovery) {
  const char* uri = webkit_web_view_get_uri(view);
  ++recovery.stopped_page_loads;
  webkit_web_view_load_alternate_html(view, STOPPED_PAGE, uri ? uri : "about:blank", nullptr);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto& window = *static_cast<NativeWindow*>(data);
  auto& recovery = recovery_of(view);
  auto end = reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? WebProcessEnd::Requested
                                                            : WebProcessEnd::Crashed;
  switch (web_process_ended(recovery.crashes, end, CrashClock::now())) {
    case CrashResponse::Nothing:
      return;
    case CrashResponse::Reload:
      webkit_web_view_set_zoom_level(view, window.zoom);
      webkit_web_view_reload(view);
      return;
    case CrashResponse::ShowStoppedPage:
      webkit_web_view_set_zoom_level(view, window.zoom);
      show_stopped_page(view, recovery);
      return;
  }
}

// Any load after the stopped page, other than the stopped page itself, is the user starting
// again (View > Reload, or a navigation).
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_STARTED) return;
  auto& recovery = recovery_of(view);
  if (recovery.stopped_page_loads > 0) {
    --recovery.stopped_page_loads;
  } else if (recovery.crashes.stopped) {
    start_again(recovery.crashes);
  }
}

void on_uri_changed(GObject*, GParamSpec*, gpointer data) {
  auto& window = *static_cast<NativeWindow*>(data);
  window.backend->remember_url(window);
}

void add_script(WebKitUserContentManager* content, const std::string& source,
                WebKitUserContentInjectedFrames frames) {
  if (source.empty()) return;
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

WebKitWebContext* make_web_context(const ShellApp& app) {
  // Website data of the program's own, so sign-ins survive restarts and no other program
  // shares them.
  auto data = folder_or_empty(app_data_dir(app), "web");
  auto cache = folder_or_empty(app_cache_dir(app), "web");
  WebKitWebsiteDataManager* manager =
      data.empty()
          ? webkit_website_data_manager_new_ephemeral()
          : webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                            "base-cache-directory", cache.c_str(), nullptr);
  if (!data.empty()) {
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager),
        (std::filesystem::path(data) / "cookies.sqlite").c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  register_bridge_scheme(context, app);
  return context;
}

WebKitWebView* make_web_view(NativeWindow& window, WebKitWebContext* context, const ShellApp& app) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (auto& script : shell_page_scripts(app.state())) {
    add_script(content, script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  }
  for (auto& script : window.builder.top_frame_scripts) {
    add_script(content, script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  }
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);  // the view keeps it

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // The engine's pop-up blocker drops a window.open() that no click started (after a timer or a
  // fetch) before "create" is emitted. Let every request through to the new-window handler,
  // which decides; "create" never makes a second view.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  window.connections.push_back(connect(view, "decide-policy", on_decide_policy, &window));
  window.connections.push_back(connect(view, "create", on_create, &window));
  window.connections.push_back(
      connect(view, "web-process-terminated", on_web_process_terminated, &window));
  window.connections.push_back(connect(view, "load-changed", on_load_changed, nullptr));
  window.connections.push_back(connect(view, "notify::uri", on_uri_changed, &window));
  attach_bridge(view, content, app, window.label);
  return view;
}

}  // namespace shell::gtk
