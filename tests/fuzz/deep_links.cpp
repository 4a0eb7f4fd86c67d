// The deep-link rules, whole: a string handed over by a later launch goes through the deep-link
// extension, the opened-URL event and the listener to a navigation of the main window, and the
// same bytes are also tried as an event payload. The navigation (or none) is checked against a
// plain reading of the rules on the link's text.
#include "src/deep_links.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/extensions/deep_link.hpp"
#include "shell/extensions/single_instance.hpp"
#include "shell/url.hpp"
#include "support/fake_backend.hpp"

namespace {

using namespace tamrok_desktop;

constexpr std::string_view APP_ORIGIN = "https://app.example.test";  // the unit-test app URL

void check(bool condition) {
  if (!condition) std::abort();
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
               hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool token(const std::optional<std::string>& text) {
  return text && !text->empty() && text->size() <= 200 && std::ranges::all_of(*text, [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '.' || c == '_' || c == '~';
         });
}

std::string encode_token(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '~' ? std::string("%7E") : std::string(1, c);
  return out;
}

// The rules read off the link's own text (already known to be a URL): scheme, host between
// "//" (and any user information) and a port, path, and the query up to the fragment.
std::optional<std::string> expected_target(std::string_view link) {
  auto colon = link.find(':');
  std::string scheme(link.substr(0, colon));
  for (auto& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (scheme != "mervalune-desk") return std::nullopt;
  auto rest = link.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  auto authority = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
  rest.remove_prefix(authority.size());
  if (auto at = authority.find('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  auto host = authority.substr(0, std::min(authority.find(':'), authority.size()));
  if (host != "signin" && host != "connect") return std::nullopt;
  rest = rest.substr(0, std::min(rest.find('#'), rest.size()));
  auto path = rest.substr(0, std::min(rest.find('?'), rest.size()));
  if (path != "" && path != "/") return std::nullopt;
  rest.remove_prefix(path.size());
  std::optional<std::string> code, state, error;
  if (!rest.empty()) {
    auto query = rest.substr(1);
    for (std::size_t start = 0; start <= query.size();) {
      auto end = std::min(query.find('&', start), query.size());
      auto piece = query.substr(start, end - start);
      start = end + 1;
      if (piece.empty()) continue;
      auto equals = std::min(piece.find('='), piece.size());
      auto key = form_decode(piece.substr(0, equals));
      auto value = form_decode(piece.substr(std::min(equals + 1, piece.size())));
      auto* slot = key == "code"    ? &code
                   : key == "state" ? &state
                   : key == "error" ? &error
                                    : nullptr;
      if (slot == nullptr) continue;
      if (*slot) return std::nullopt;
      *slot = value;
    }
  }
  if (!token(state)) return std::nullopt;
  std::string target(APP_ORIGIN);
  target += host == "signin" ? "/signin/desk/redeem?" : "/account/sign-in-methods?";
  if (code) {
    if (error || !token(code)) return std::nullopt;
    return target + "code=" + encode_token(*code) + "&state=" + encode_token(*state);
  }
  if (!error || host != "signin" || (*error != "cancelled" && *error != "failed")) {
    return std::nullopt;
  }
  return target + "error=" + *error + "&state=" + encode_token(*state);
}

struct Harness {
  testing_support::FakeApp fake = testing_support::make_fake_app();
  std::vector<std::string> payloads;

  Harness() {
    fake.backend->windows["main"];
    auto plugin = shell::deep_link_plugin();
    check(plugin
              .initialize(fake.app,
                          nlohmann::json::parse(R"({"desktop": {"schemes": ["mervalune-desk"]}})"))
              .has_value());
    shell::on_open_url(fake.app,
                       [this](const shell::Event& event) { payloads.push_back(event.payload); });
    shell::on_open_url(
        fake.app, deep_link_listener(fake.app, *shell::parse_web_url("https://app.example.test/"),
                                     {"mervalune-desk"}));
  }

  // The navigations the main window was asked for since the last call.
  std::vector<std::string> navigations() {
    std::vector<std::string> targets;
    const auto& log = fake.backend->log;
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (!log[i].starts_with("navigate main ")) continue;
      // Each navigation comes after the window was brought forward.
      check(i >= 3 && log[i - 3] == "unminimize main" && log[i - 2] == "show main" &&
            log[i - 1] == "focus main");
      targets.push_back(log[i].substr(std::string_view("navigate main ").size()));
    }
    fake.backend->log.clear();
    payloads.clear();
    return targets;
  }
};

void check_target(const std::string& target) {
  auto url = shell::parse_web_url(target);
  check(url.has_value());
  check(shell::url_origin(*url) ==
        shell::url_origin(*shell::parse_web_url("https://app.example.test/")));
  check(!url->has_fragment());
  check(shell::query_pairs(*url).size() == 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;
  std::string text(reinterpret_cast<const char*>(data), size);

  // A later launch's argument: the extension publishes it when it is a link of its scheme.
  shell::app_state<shell::SecondLaunchArgumentsHook>(harness.fake.app)
      .take(harness.fake.app, {text});
  bool published = !harness.payloads.empty();
  auto link = shell::parse_web_url(text);
  auto targets = harness.navigations();
  check(published == (link && shell::url_scheme(*link) == "mervalune-desk"));
  auto expected = link ? expected_target(text) : std::nullopt;
  check(targets.size() == (expected ? 1u : 0u));
  if (expected) {
    check(targets[0] == *expected);
    check_target(targets[0]);
  }

  // The bytes as an opened-URL event's payload: all its links, or none.
  std::size_t expected_count = 0;
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_discarded() && parsed.is_array()) {
    bool whole = true;
    for (auto& element : parsed) {
      if (!element.is_string()) {
        whole = false;
        break;
      }
      const auto& element_text = element.get_ref<const std::string&>();
      if (!shell::parse_web_url(element_text)) {
        whole = false;
        break;
      }
      if (expected_target(element_text)) ++expected_count;
    }
    if (!whole) expected_count = 0;
  }
  shell::emit_event(harness.fake.app, shell::DEEP_LINK_EVENT, text);
  auto from_payload = harness.navigations();
  check(from_payload.size() == expected_count);
  for (auto& target : from_payload) check_target(target);
  return 0;
}
