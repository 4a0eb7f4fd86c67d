// URLs as the engine hands them over: parse_web_url, url_host, url_origin, query_pairs and the
// link policy built on them. The input is a URL, or an app URL, a line break and a URL.
#include "shell/url.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "src/link_policy.hpp"

namespace {

using namespace tamrok_desktop;

void check(bool condition) {
  if (!condition) std::abort();
}

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// The host written in the URL's own text, read without the URL library: between "//" (and any
// user information) and the port, lower case and percent-decoded.
std::optional<std::string> written_host(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || text.substr(colon + 1, 2) != "//") return std::nullopt;
  auto authority = text.substr(colon + 3);
  authority = authority.substr(0, std::min(authority.find_first_of("/?#"), authority.size()));
  if (auto at = authority.find('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) return std::nullopt;
  auto host = authority.substr(0, std::min(authority.find(':'), authority.size()));
  std::string decoded;
  for (std::size_t i = 0; i < host.size(); ++i) {
    if (host[i] == '%' && i + 2 < host.size()) {
      decoded += static_cast<char>(std::stoi(std::string(host.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      decoded += host[i];
    }
  }
  for (auto& c : decoded) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return decoded;
}

bool is_dotted_quad(std::string_view host) {
  int parts = 0;
  for (std::size_t start = 0; start <= host.size(); ++parts) {
    auto dot = std::min(host.find('.', start), host.size());
    auto part = host.substr(start, dot - start);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    if (!std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; })) return false;
    if (std::stoi(std::string(part)) > 255) return false;
    start = dot + 1;
  }
  return parts == 4;
}

// The last label (before a final dot) is a number in the URL Standard's sense.
bool ends_in_number(std::string_view host) {
  if (host.ends_with('.') && host.size() > 1) host.remove_suffix(1);
  auto last = host.substr(host.rfind('.') == std::string_view::npos ? 0 : host.rfind('.') + 1);
  if (!last.empty() && std::ranges::all_of(last, [](char c) { return c >= '0' && c <= '9'; })) {
    return true;
  }
  return (last.starts_with("0x") || last.starts_with("0X")) &&
         std::ranges::all_of(last.substr(2), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// An origin written out, its host percent-encoded where a URL's host may not hold a byte as it
// is.
std::string serialise(const shell::TupleOrigin& origin) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string text = origin.scheme + "://";
  if (origin.host.starts_with('[')) {
    text += origin.host;
  } else {
    for (unsigned char c : origin.host) {
      bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                   c == '_' || c == '~';
      if (plain) {
        text += static_cast<char>(c);
      } else {
        text += '%';
        text += hex[c >> 4];
        text += hex[c & 0x0F];
      }
    }
  }
  if (origin.port) text += ":" + std::to_string(*origin.port);
  return text + "/";
}

void check_url(std::string_view text, const boost::urls::url& url) {
  // What parse_web_url gives reads back as itself.
  auto again = shell::parse_web_url(url.buffer());
  check(again.has_value() && again->buffer() == url.buffer());
  if (url.has_authority()) check(url.encoded_path().empty() || url.encoded_path().starts_with('/'));

  auto scheme = shell::url_scheme(url);
  auto host = shell::url_host(url);
  check(host == shell::url_host(*again));
  if (host && is_special(scheme) && !host->starts_with('[')) {
    // A special URL's host is the whole host as written: a domain, or an IPv4 address when it
    // ends in a number.
    check(std::ranges::none_of(*host, [](char c) { return c >= 'A' && c <= 'Z'; }));
    auto written = written_host(text);
    check(written.has_value());
    if (ends_in_number(*written)) {
      check(is_dotted_quad(*host));
    } else {
      check(*host == *written);
    }
  }

  auto origin = shell::url_origin(url);
  if (origin.tuple) {
    check(origin.tuple->scheme == scheme || scheme == "blob");
    check(!origin.tuple->host.empty());
    // An origin's serialisation reads back as the same origin.
    auto serialised = shell::parse_web_url(serialise(*origin.tuple));
    check(serialised.has_value());
    check(shell::url_origin(*serialised) == origin);
    check(is_internal_url(*serialised, url));
  } else {
    check(!(origin == origin));
  }

  // Query pairs encoded again give the same pairs.
  auto pairs = shell::query_pairs(url);
  check(pairs.size() <= static_cast<std::size_t>(std::ranges::count(url.encoded_query(), '&')) + 1);
  boost::urls::url rebuilt("x://h/");
  for (auto& [name, value] : pairs) shell::append_query_pair(rebuilt, name, value);
  check(shell::query_pairs(rebuilt) == pairs);
}

void check_policy(const boost::urls::url& app_url, const boost::urls::url& url) {
  bool internal = is_internal_url(app_url, url);
  auto same_origin = shell::url_origin(url) == shell::url_origin(app_url);
  if (same_origin) check(internal);
  if (internal && !same_origin) {
    // Only through the lists, so by a host that is a listed host or under a listed domain.
    auto host = shell::url_host(url);
    check(host.has_value());
    bool listed = std::ranges::find(ALLOWED_HOSTS, *host) != ALLOWED_HOSTS.end() ||
                  std::ranges::any_of(ALLOWED_DOMAINS, [&](std::string_view domain) {
                    return *host == domain || host->ends_with("." + std::string(domain));
                  });
    check(listed);
  }
  std::filesystem::path destination = "/tmp/download";
  auto allowed = download_policy(app_url)(shell::DownloadRequested{url, destination});
  check(allowed == (shell::url_scheme(url) == "blob" && same_origin));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view app_text = "https://app.example.test/";
  std::string_view text = input;
  if (auto line = input.find('\n'); line != std::string_view::npos) {
    app_text = input.substr(0, line);
    text = input.substr(line + 1);
  }
  auto url = shell::parse_web_url(text);
  if (url) check_url(text, *url);
  auto app_url = shell::parse_web_url(app_text);
  if (app_url) {
    check_url(app_text, *app_url);
    if (shell::url_origin(*app_url).tuple) check(is_internal_url(*app_url, *app_url));
    if (url) check_policy(*app_url, *url);
  }
  return 0;
}
