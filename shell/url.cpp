#include "shell/url.hpp"

#include <algorithm>
#include <boost/url/encoding_opts.hpp>
#include <boost/url/parse.hpp>
#include <charconv>

#include "shell/ascii.hpp"

namespace shell {

namespace urls = boost::urls;

namespace {

// The default port of a special scheme (file has none: 0); nothing for other schemes.
std::optional<std::uint16_t> special_default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  if (scheme == "file") return 0;
  return std::nullopt;
}

// Code points a domain may not hold once percent-decoded.
bool forbidden_in_domain(unsigned char c) {
  static constexpr std::string_view forbidden = " #%/:<>?@[\\]^|";
  return c <= 0x1F || c == 0x7F || forbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

Result<urls::url> parse_web_url(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  static constexpr std::string_view NOT_IN_RFC3986 = "|^`{}[]\\\"<>";
  auto is_hex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  // The scheme and authority stand as they are (an IPv6 host needs its brackets).
  std::size_t rest = 0;
  if (auto colon = text.find(':'); colon != std::string_view::npos) {
    rest = colon + 1;
    if (text.substr(rest, 2) == "//") rest = text.find_first_of("/?#", rest + 2);
  }
  std::string escaped(text.substr(0, std::min(rest, text.size())));
  bool in_fragment = false;
  for (std::size_t i = escaped.size(); i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool kept =
        c > 0x20 && c < 0x7F && NOT_IN_RFC3986.find(static_cast<char>(c)) == std::string_view::npos;
    if (c == '%') kept = i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2]);
    if (c == '#') {
      kept = !in_fragment;
      in_fragment = true;
    }
    if (kept) {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      escaped += hex[c >> 4];
      escaped += hex[c & 0x0F];
    }
  }
  auto parsed = urls::parse_uri(escaped);
  if (!parsed) return fail("invalid URL \"" + std::string(text) + "\"");
  return urls::url(*parsed);
}

std::string url_scheme(const urls::url_view_base& url) {
  return ascii_lower(url.scheme());
}

std::optional<std::string> url_host(const urls::url_view_base& url) {
  if (!url.has_authority()) return std::nullopt;
  switch (url.host_type()) {
    case urls::host_type::ipv6: {
      // Appended piece by piece: GCC 12 at -O2 and above warns (-Wrestrict) inside char_traits
      // on `"literal" + std::string`, a false positive of that compiler.
      std::string host = "[";
      host += url.host_ipv6_address().to_string();
      host += ']';
      return host;
    }
    case urls::host_type::ipv4:
      return url.host_ipv4_address().to_string();
    case urls::host_type::name:
      break;
    default:
      return std::string(url.encoded_host());
  }
  if (!special_default_port(url_scheme(url))) return std::string(url.encoded_host());
  std::string host = ascii_lower(url.host_name());
  if (std::ranges::any_of(host, [](char c) { return forbidden_in_domain(c); })) {
    return std::nullopt;
  }
  return host;
}

Origin url_origin(const urls::url_view_base& url) {
  auto scheme = url_scheme(url);
  if (scheme == "blob") {
    auto inner = urls::parse_uri(url.encoded_path());
    if (!inner) return {};
    auto inner_scheme = url_scheme(*inner);
    if (inner_scheme != "http" && inner_scheme != "https" && inner_scheme != "file") return {};
    return url_origin(*inner);
  }
  auto default_port = special_default_port(scheme);
  if (!default_port || scheme == "file") return {};
  auto host = url_host(url);
  if (!host || host->empty()) return {};
  TupleOrigin origin{scheme, std::move(*host), std::nullopt};
  if (url.has_port() && !url.port().empty()) {
    auto text = url.port();
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value > 65535) return {};
    if (value != *default_port) origin.port = static_cast<std::uint16_t>(value);
  }
  return {std::move(origin)};
}

std::vector<std::pair<std::string, std::string>> query_pairs(const urls::url_view_base& url) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!url.has_query()) return pairs;
  urls::encoding_opts form;
  form.space_as_plus = true;
  for (auto param : url.encoded_params()) {
    if (param.key.empty() && !param.has_value) continue;  // an empty sequence between "&"s
    pairs.emplace_back(param.key.decode(form), param.value.decode(form));
  }
  return pairs;
}

std::string form_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (unsigned char c : text) {
    bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '*' || c == '-' || c == '.' || c == '_';
    if (kept) {
      encoded += static_cast<char>(c);
    } else if (c == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 0x0F];
    }
  }
  return encoded;
}

void append_query_pair(urls::url& url, std::string_view name, std::string_view value) {
  std::string query(url.encoded_query());
  if (!query.empty()) query += '&';
  query += form_encode(name);
  query += '=';
  query += form_encode(value);
  url.set_encoded_query(query);
}

Result<urls::url> url_join(const urls::url_view_base& base, std::string_view reference) {
  auto parsed = urls::parse_uri_reference(reference);
  if (!parsed) return fail("invalid URL reference \"" + std::string(reference) + "\"");
  urls::url joined;
  if (auto resolved = urls::resolve(base, *parsed, joined); !resolved) {
    return fail("cannot resolve \"" + std::string(reference) + "\": " + resolved.error().message());
  }
  return joined;
}

}  // namespace shell
