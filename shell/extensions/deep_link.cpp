#include "shell/extensions/deep_link.hpp"

#include <boost/url/parse.hpp>
#include <cctype>
#include <string>

#include "shell/extensions/hand_off.hpp"
#include "shell/extensions/single_instance.hpp"
#include "shell/url.hpp"

namespace shell {

namespace {

// What the extension holds: its schemes and the links the program was opened with.
struct DeepLinkState {
  std::vector<std::string> schemes;
  std::vector<boost::urls::url> launch_links;
};

// {"desktop": {"schemes": [...]}}; anything else names no scheme.
std::vector<std::string> configured_schemes(const Json& config) {
  std::vector<std::string> schemes;
  if (!config.is_object()) return schemes;
  auto desktop = config.find("desktop");
  if (desktop == config.end() || !desktop->is_object()) return schemes;
  auto list = desktop->find("schemes");
  if (list == desktop->end() || !list->is_array()) return schemes;
  for (auto& scheme : *list) {
    if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
  }
  return schemes;
}

// The arguments that are URLs of one of `schemes`, in order.
std::vector<boost::urls::url> links_among(const std::vector<std::string>& schemes,
                                          const std::vector<std::string>& arguments) {
  std::vector<boost::urls::url> links;
  for (auto& argument : arguments) {
    // Parsed as the listener parses them, so no link it would take is dropped here.
    auto link = parse_web_url(argument);
    if (link && has_scheme_among(*link, schemes)) links.push_back(std::move(*link));
  }
  return links;
}

// The links among a later launch's arguments become the opened-URL event.
void publish_second_launch_links(const ShellApp& app, const std::vector<std::string>& arguments) {
  auto* state = try_app_state<DeepLinkState>(app);
  if (state == nullptr) return;
  auto links = links_among(state->schemes, arguments);
  if (links.empty()) return;
  Json payload = Json::array();
  for (auto& link : links) payload.push_back(std::string(link.buffer()));
  emit_event(app, DEEP_LINK_EVENT, payload.dump());
}

}  // namespace

ShellPlugin deep_link_plugin() {
  ShellPlugin plugin;
  plugin.name = "deep-link";
  plugin.initialize = [](const ShellApp& app, const Json& config) -> Result<> {
    DeepLinkState state;
    state.schemes = configured_schemes(config);
    state.launch_links = links_among(state.schemes, launch_arguments());
    manage_state<DeepLinkState>(app, std::move(state));
    manage_state<SecondLaunchArgumentsHook>(app, publish_second_launch_links);
    return {};
  };
  return plugin;
}

Result<std::optional<std::vector<boost::urls::url>>> current_deep_links(const ShellApp& app) {
  auto* state = try_app_state<DeepLinkState>(app);
  if (state == nullptr) return fail("the deep-link extension is not initialised");
  if (state->launch_links.empty()) return std::nullopt;
  return state->launch_links;
}

EventId on_open_url(const ShellApp& app, EventListener listener) {
  return listen_event(app, DEEP_LINK_EVENT, std::move(listener));
}

}  // namespace shell
