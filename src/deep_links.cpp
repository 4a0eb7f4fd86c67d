/*
 * Checks each deep link the shell reports and turns the accepted ones into navigations of the main
 * window. A listener parses the event payload as a list of URLs, deep_link_target checks each
 * link's scheme, host, path and query, and sign_in_target builds a page on the app URL's origin
 * carrying the result and the state. A link that fails any check is dropped without effect.
 */
#include "src/deep_links.hpp"

#include <algorithm>
#include <array>
#include <boost/url/grammar/lut_chars.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "shell/url.hpp"
#include "shell/window.hpp"
#include "src/focus.hpp"

namespace tamrok_desktop {

namespace {

struct DeepLinkTarget {
  std::string_view host;
  std::string_view path;
  bool accepts_error;
};

// Maps a link's host to the app path it opens; only the sign-in target lets an error stand in for
// a code.
constexpr std::array<DeepLinkTarget, 2> TARGETS{{
    {"signin", "/signin/desk/redeem", true},
    {"connect", "/account/sign-in-methods", false},
}};

constexpr boost::urls::grammar::lut_chars TOKEN_CHARS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

// The values of "code", "state" and "error" after form decoding; nothing when one repeats.
struct SignInQuery {
  std::optional<std::string> code;
  std::optional<std::string> state;
  std::optional<std::string> error;
};

// Keys other than the three are ignored, but a repeat of any of them rejects the whole query:
// "state=a&state=b" gives nothing.
std::optional<SignInQuery> read_query(const boost::urls::url& link) {
  SignInQuery query;
  for (auto& [key, value] : shell::query_pairs(link)) {
    std::optional<std::string>* slot = key == "code"    ? &query.code
                                       : key == "state" ? &query.state
                                       : key == "error" ? &query.error
                                                        : nullptr;
    if (slot == nullptr) continue;
    if (slot->has_value()) return std::nullopt;
    *slot = std::move(value);
  }
  return query;
}

// The app URL's origin with `path`, no fragment, and the two pairs as its query.
std::optional<boost::urls::url> sign_in_target(const boost::urls::url& app_url,
                                               std::string_view path,
                                               std::pair<std::string_view, std::string_view> result,
                                               std::string_view state) {
  // An absolute path keeps the app URL's scheme and authority. Clearing the query first makes the
  // result exactly ?name=value&state=state in that order.
  auto target = shell::url_join(app_url, path);
  if (!target) return std::nullopt;
  target->remove_fragment();
  target->remove_query();
  shell::append_query_pair(*target, result.first, result.second);
  shell::append_query_pair(*target, "state", state);
  return std::move(*target);
}

// The navigation target for one deep link, or nothing when a check fails.
std::optional<boost::urls::url> deep_link_target(const boost::urls::url& app_url,
                                                 const std::vector<std::string>& schemes,
                                                 const boost::urls::url& link) {
  if (!shell::has_scheme_among(link, schemes)) return std::nullopt;
  if (!link.has_authority()) return std::nullopt;
  // The host is compared as encoded text and case-sensitively, so "SIGNIN" matches no target,
  // unlike the scheme, which is compared in any case.
  auto known =
      std::ranges::find(TARGETS, std::string_view(link.encoded_host()), &DeepLinkTarget::host);
  if (known == TARGETS.end()) return std::nullopt;
  if (!link.encoded_path().empty() && link.encoded_path() != "/") return std::nullopt;

  auto query = read_query(link);
  if (!query || !query->state || !is_valid_token(*query->state)) return std::nullopt;
  // A code excludes an error. Host signin with query code=a1&state=s1 leads to the app origin's
  // /signin/desk/redeem?code=a1&state=s1.
  if (query->code) {
    if (query->error || !is_valid_token(*query->code)) return std::nullopt;
    return sign_in_target(app_url, known->path, {"code", *query->code}, *query->state);
  }
  // Without a code, only a target that accepts errors, with error cancelled or failed, goes on;
  // connect with error=failed is dropped.
  if (!query->error || !known->accepts_error) return std::nullopt;
  if (*query->error != "cancelled" && *query->error != "failed") return std::nullopt;
  return sign_in_target(app_url, known->path, {"error", *query->error}, *query->state);
}

// A JSON array of absolute URL strings, and nothing else.
std::optional<std::vector<boost::urls::url>> parse_url_list(const std::string& payload) {
  // Parsing without exceptions marks bad JSON as discarded instead of throwing.
  auto parsed = nlohmann::json::parse(payload, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
  std::vector<boost::urls::url> urls;
  for (auto& element : parsed) {
    // One bad element rejects the whole payload, so none of its links is handled.
    if (!element.is_string()) return std::nullopt;
    auto url = shell::parse_web_url(element.get_ref<const std::string&>());
    if (!url) return std::nullopt;
    urls.push_back(std::move(*url));
  }
  return urls;
}

}  // namespace

bool is_valid_token(std::string_view text) {
  // A token holds 1 to MAX_TOKEN_LENGTH characters, each one unreserved in RFC 3986.
  if (text.empty() || text.size() > MAX_TOKEN_LENGTH) return false;
  return std::ranges::all_of(text, [](char c) { return TOKEN_CHARS(c); });
}

void handle_deep_links(const shell::ShellApp& app, const boost::urls::url& app_url,
                       const std::vector<std::string>& deep_link_schemes,
                       const std::vector<boost::urls::url>& urls) {
  for (const auto& link : urls) {
    auto target = deep_link_target(app_url, deep_link_schemes, link);
    if (!target) continue;
    // The main window is focused anew for each accepted link, and the navigation's result is
    // ignored.
    auto window = focus_main_window(app);
    if (!window) continue;
    [[maybe_unused]] auto navigated = shell::navigate_web_view(*window, *target);
  }
}

shell::EventListener deep_link_listener(shell::ShellApp app, boost::urls::url app_url,
                                        std::vector<std::string> deep_link_schemes) {
  return [app = std::move(app), app_url = std::move(app_url),
          schemes = std::move(deep_link_schemes)](const shell::Event& event) {
    if (auto urls = parse_url_list(event.payload)) handle_deep_links(app, app_url, schemes, *urls);
  };
}

}  // namespace tamrok_desktop
