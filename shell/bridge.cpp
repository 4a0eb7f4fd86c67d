/*
 * Admits page calls to extension commands and hands them on. admit_call checks the invoke key, the
 * command's form and length, and the access table (with a caller named by identify_caller), then
 * finds the extension by name. offer_call builds a CommandRequest for that extension's handler and
 * answers with a refusal when the handler throws or declines. The Admission's index links the two
 * calls, so the extension list must stay the same between them.
 */
#include "shell/bridge.hpp"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <cctype>
#include <exception>

#include "shell/shell_state.hpp"
#include "shell/url.hpp"

namespace shell {

namespace {

void refuse(Answerer& answerer, std::string text) {
  answerer.answer({false, std::move(text)});
}

}  // namespace

std::string web_origin(const boost::urls::url_view& url) {
  auto scheme = url_scheme(url);
  // Other schemes, such as file: or a custom scheme, give "" and so make the caller unknown.
  if (scheme != "http" && scheme != "https") return "";
  auto origin = url_origin(url);
  if (!origin.tuple) return "";
  // Serialised as the page's own location.origin: the default port is left out.
  std::string text = origin.tuple->scheme + "://" + origin.tuple->host;
  if (origin.tuple->port) text += ":" + std::to_string(*origin.tuple->port);
  return text;
}

std::string app_origin(const AppContext& context) {
  auto& dist = context.config.frontend_dist;
  if (!dist) return "";
  // Only a URL gives the app an origin; any other form of frontend_dist gives "".
  auto* url = std::get_if<boost::urls::url>(&*dist);
  return url ? web_origin(*url) : "";
}

Caller identify_caller(const BridgeCall& call, bool key_matches, std::string_view app_origin) {
  // A scheme call is vouched for by the engine's Origin header; a message call only by a matching
  // key.
  bool vouched = call.path == CallPath::Scheme || key_matches;
  if (!vouched) return UnknownCaller{};
  // Read as the link policy reads page URLs: the engine leaves some characters raw.
  auto url = parse_web_url(call.caller_url);
  if (!url) return UnknownCaller{};
  auto origin = web_origin(*url);
  if (origin.empty()) return UnknownCaller{};
  if (key_matches && !app_origin.empty() && origin == app_origin) return LocalCaller{};
  return RemoteCaller{std::move(*url)};
}

Result<Admission> admit_call(const ShellApp& app, const BridgeCall& call) {
  auto& state = app.state();
  bool key_matches =
      call.presented_key && invoke_key_matches(state.invoke_key, *call.presented_key);
  // A wrong key is refused on either path; the scheme path needs the key on every call. A script
  // message without a key comes from a frame the bridge does not trust: it is checked as unknown.
  if ((call.presented_key || call.path == CallPath::Scheme) && !key_matches) {
    return fail("Invalid invoke key");
  }
  if (call.command.empty()) return fail("Missing command");
  // The limit is 64 KiB, and the refusal does not echo the text.
  if (call.command.size() > MAX_COMMAND_LENGTH) return fail("Command name too long");

  constexpr std::string_view prefix = "plugin:";
  auto bar = call.command.find('|');
  // "plugin:fs" (no bar) and "fs|read" (no prefix) are both refused as not found, naming the whole
  // text.
  if (!call.command.starts_with(prefix) || bar == std::string::npos) {
    return fail(not_found_text(call.command));
  }
  // "plugin:fs|read_file" gives extension "fs" and command "read_file"; the split is at the first
  // bar.
  auto extension = std::string_view(call.command).substr(prefix.size(), bar - prefix.size());
  auto command = std::string_view(call.command).substr(bar + 1);

  // Access is checked before the extension is looked up, so an unknown extension without a grant
  // is refused as not allowed, not as not found.
  auto grants = check_access(state.context.access_table,
                             {call.command, call.window_label, call.webview_label,
                              identify_caller(call, key_matches, app_origin(state.context))});
  if (!grants) return std::unexpected(grants.error());

  // The first extension with that name is used.
  auto plugin = std::ranges::find(state.plugins, extension, &ShellPlugin::name);
  if (plugin == state.plugins.end() || !plugin->handle_command) {
    return fail(not_found_text(command));
  }
  return Admission{std::move(*grants), static_cast<std::size_t>(plugin - state.plugins.begin())};
}

void offer_call(const ShellApp& app, BridgeCall call, Admission admission,
                std::shared_ptr<Answerer> answerer) {
  auto& plugin = app.state().plugins.at(admission.plugin);
  // admit_call found a bar, so this is the text after the first one.
  auto command = call.command.substr(call.command.find('|') + 1);
  CommandRequest request{app,
                         command,
                         std::move(call.body),
                         std::move(call.headers),
                         std::move(call.window_label),
                         std::move(call.webview_label),
                         std::move(admission.grants),
                         answerer};
  // A handler that takes the call answers it itself, at once or later.
  bool taken = false;
  try {
    taken = plugin.handle_command(std::move(request));
  } catch (const std::exception& error) {
    // The exception's message becomes the refusal text; an exception of another type is not caught
    // here.
    return refuse(*answerer, error.what());
  }
  if (!taken) refuse(*answerer, not_found_text(command));
}

}  // namespace shell
