#include "src/deep_links.hpp"

#include <algorithm>
#include <array>
#include <boost/url/encode.hpp>
#include <boost/url/grammar/lut_chars.hpp>
#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "shell/window.hpp"
#include "src/focus.hpp"

namespace tamrok_desktop {

namespace {

struct DeepLinkTarget {
  std::string_view host;
  std::string_view path;
  bool accepts_error;
};

constexpr std::array<DeepLinkTarget, 2> TARGETS{{
    {"signin", "/signin/desk/redeem", true},
    {"connect", "/account/sign-in-methods", false},
}};

constexpr boost::urls::grammar::lut_chars TOKEN_CHARS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

// What application/x-www-form-urlencoded writes unchanged; a space becomes "+".
constexpr boost::urls::grammar::lut_chars FORM_CHARS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*-._";

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  });
  return lowered;
}

// The values of "code", "state" and "error" after form decoding; nothing when one repeats.
struct SignInQuery {
  std::optional<std::string> code;
  std::optional<std::string> state;
  std::optional<std::string> error;
};

std::optional<SignInQuery> read_query(const boost::urls::url& link) {
  SignInQuery query;
  if (!link.has_query()) return query;
  boost::urls::encoding_opts form;
  form.space_as_plus = true;
  for (auto param : boost::urls::url_view(link).params(form)) {
    std::optional<std::string>* slot = param.key == "code"    ? &query.code
                                       : param.key == "state" ? &query.state
                                       : param.key == "error" ? &query.error
                                                              : nullptr;
    if (slot == nullptr) continue;
    if (slot->has_value()) return std::nullopt;
    *slot = param.has_value ? std::string(param.value) : std::string();
  }
  return query;
}

std::string form_encode(std::string_view text) {
  boost::urls::encoding_opts form;
  form.space_as_plus = true;
  form.lower_case = false;
  return boost::urls::encode(text, FORM_CHARS, form);
}

// The app URL's origin with `path`, no fragment, and the two pairs as its query.
boost::urls::url sign_in_target(const boost::urls::url& app_url, std::string_view path,
                                std::pair<std::string_view, std::string_view> result,
                                std::string_view state) {
  boost::urls::url target(app_url);
  target.set_encoded_path(path);
  target.remove_fragment();
  target.set_encoded_query(std::string(result.first) + "=" + form_encode(result.second) +
                           "&state=" + form_encode(state));
  return target;
}

// The navigation target for one deep link, or nothing when a check fails.
std::optional<boost::urls::url> deep_link_target(const boost::urls::url& app_url,
                                                 const std::vector<std::string>& schemes,
                                                 const boost::urls::url& link) {
  if (std::ranges::find(schemes, lower_ascii(link.scheme())) == schemes.end()) return std::nullopt;
  if (!link.has_authority()) return std::nullopt;
  auto known =
      std::ranges::find(TARGETS, std::string_view(link.encoded_host()), &DeepLinkTarget::host);
  if (known == TARGETS.end()) return std::nullopt;
  if (!link.encoded_path().empty() && link.encoded_path() != "/") return std::nullopt;

  auto query = read_query(link);
  if (!query || !query->state || !is_valid_token(*query->state)) return std::nullopt;
  if (query->code) {
    if (query->error || !is_valid_token(*query->code)) return std::nullopt;
    return sign_in_target(app_url, known->path, {"code", *query->code}, *query->state);
  }
  if (!query->error || !known->accepts_error) return std::nullopt;
  if (*query->error != "cancelled" && *query->error != "failed") return std::nullopt;
  return sign_in_target(app_url, known->path, {"error", *query->error}, *query->state);
}

// A JSON array of absolute URL strings, and nothing else.
std::optional<std::vector<boost::urls::url>> parse_url_list(const std::string& payload) {
  auto parsed = nlohmann::json::parse(payload, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
  std::vector<boost::urls::url> urls;
  for (auto& element : parsed) {
    if (!element.is_string()) return std::nullopt;
    auto url = boost::urls::parse_uri(element.get_ref<const std::string&>());
    if (!url) return std::nullopt;
    urls.emplace_back(*url);
  }
  return urls;
}

}  // namespace

bool is_valid_token(std::string_view text) {
  if (text.empty() || text.size() > MAX_TOKEN_LENGTH) return false;
  return std::ranges::all_of(text, [](char c) { return TOKEN_CHARS(c); });
}

void handle_deep_links(const shell::ShellApp& app, const boost::urls::url& app_url,
                       const std::vector<std::string>& deep_link_schemes,
                       const std::vector<boost::urls::url>& urls) {
  for (const auto& link : urls) {
    auto target = deep_link_target(app_url, deep_link_schemes, link);
    if (!target) continue;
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
