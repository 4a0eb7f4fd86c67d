/*
 * Provides the opener extension: a command that hands a URL to the system's handler, and a page
 * script that routes new-window link clicks to that command. The plugin first carries the script
 * with the flag off. Its initialize step reads the access table and swaps in the script with the
 * real grant. The command checks the body and the scheme itself, whatever the script sent.
 */
#include "shell/extensions/opener.hpp"

#include <boost/url/parse.hpp>

#include "shell/shell_state.hpp"
#include "shell/spawn.hpp"
#include "shell/url.hpp"

namespace shell {

namespace {

// Acts only on unmodified primary clicks on links with these schemes that would open a new window.
// The default action is cancelled only when the bridge exists, so without it the click proceeds as
// usual.
constexpr std::string_view LINK_CLICK_SCRIPT = R"js((() => {
  if (!OPEN_URL_GRANTED) return;
  const schemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest("a[href]") : null;
    if (!link || typeof link.href !== "string") return;
    let url;
    try { url = new URL(link.href); } catch { return; }
    if (!schemes.includes(url.protocol)) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    const bridge = window.__DESK_BRIDGE__;
    if (!bridge) return;
    event.preventDefault();
    bridge.invoke("plugin:opener|open_url", { url: url.href }).catch(() => {});
  });
})();)js";

bool command_granted(const tamrok_desktop::AccessTable& table, const std::string& key) {
  // A denial wins over an allowance for the same key.
  return table.allowed_commands.contains(key) && !table.denied_commands.contains(key);
}

// The command the click script sends: {"url": "..."} for an http, https, mailto or tel URL.
bool handle_open_url(CommandRequest request) {
  // Any other command name is reported as not handled by this extension.
  if (command_name(request) != "open_url") return false;
  const auto* body = std::get_if<Json>(&request_body(request));
  if (body == nullptr || !body->is_object() || !body->contains("url") ||
      !(*body)["url"].is_string()) {
    reply_error(request, "open_url needs a url");
    return true;
  }
  auto text = (*body)["url"].get<std::string>();
  // The scheme is checked again here, because any page code can send this command, not only the
  // click script.
  auto url = boost::urls::parse_absolute_uri(text);
  auto scheme = url ? url_scheme(*url) : std::string();
  if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") {
    reply_error(request, "open_url opens only http, https, mailto and tel URLs");
    return true;
  }
  // The spawn failure's text becomes the reply error.
  if (auto opened = open_url_in_system(request.app, text); !opened) {
    reply_error(request, opened.error().text);
  } else {
    // Success replies with JSON null.
    reply_json(request, "null");
  }
  return true;
}

}  // namespace

std::string link_click_script(bool open_url_granted) {
  std::string script(LINK_CLICK_SCRIPT);
  static constexpr std::string_view flag = "OPEN_URL_GRANTED";
  // The flag occurs only once in the script, at its first line.
  script.replace(script.find(flag), flag.size(), open_url_granted ? "true" : "false");
  return script;
}

ShellPlugin opener_plugin() {
  ShellPlugin plugin;
  plugin.name = "opener";
  plugin.handle_command = handle_open_url;
  // Pages get the refusing version until initialize has read the grant.
  plugin.page_scripts = {link_click_script(false)};
  plugin.initialize = [](const ShellApp& app, const Json&) -> Result<> {
    manage_state<Opener>(app);
    // The click script depends on whether the access table lets pages send the command.
    bool granted = command_granted(app_context(app).access_table, OPEN_URL_COMMAND);
    for (auto& registered : app.state().plugins) {
      // Matched by name, so the plugin registered as "opener" gets the script with the real grant.
      if (registered.name == "opener") registered.page_scripts = {link_click_script(granted)};
    }
    return {};
  };
  return plugin;
}

Result<> open_url_in_system(const ShellApp& app, const std::string& url) {
  // The URL is the program's only argument.
  return spawn_detached(app_state<Opener>(app).program, {url});
}

}  // namespace shell
