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

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
  return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// RFC 3986 reg-name: unreserved, sub-delims and percent-encoded bytes.
bool is_reg_name(std::string_view host) {
  static constexpr std::string_view allowed = "-._~!$&'()*+,;=";
  for (std::size_t i = 0; i < host.size(); ++i) {
    char c = host[i];
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 allowed.find(c) != std::string_view::npos;
    if (plain) continue;
    if (c != '%' || i + 2 >= host.size() || !is_hex_digit(host[i + 1]) ||
        !is_hex_digit(host[i + 2])) {
      return false;
    }
    i += 2;
  }
  return true;
}

// Where the host of `text` lies when it has an authority that is not an IP literal: after the
// user information (up to the first "@") and before the port.
std::optional<std::pair<std::size_t, std::size_t>> reg_name_span(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || text.substr(colon + 1, 2) != "//") return std::nullopt;
  std::size_t start = colon + 3;
  std::size_t end = std::min(text.find_first_of("/?#", start), text.size());
  auto authority = text.substr(start, end - start);
  if (auto at = authority.find('@'); at != std::string_view::npos) start += at + 1;
  auto host = text.substr(start, end - start);
  if (host.starts_with('[')) return std::nullopt;
  return std::pair{start, std::min(host.find(':'), host.size())};
}

// The URL Standard's IPv4 number: decimal, octal after a leading 0, hex after 0x; an empty
// text after 0x is zero. Nothing when it is not a number; values beyond 32 bits stop at 2^32.
std::optional<std::uint64_t> ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    radix = 8;
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (radix == 16 && is_hex_digit(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else {
      return std::nullopt;
    }
    if (digit >= radix) return std::nullopt;
    value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t{1} << 32);
  }
  return value;
}

// The labels of a domain, without the empty one after a final dot (when there are others).
std::vector<std::string_view> domain_labels(std::string_view domain) {
  std::vector<std::string_view> labels;
  for (std::size_t start = 0;;) {
    auto dot = domain.find('.', start);
    labels.push_back(domain.substr(start, dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (labels.size() > 1 && labels.back().empty()) labels.pop_back();
  return labels;
}

// A domain whose last label is a number is an IPv4 address in the URL Standard, whole or not at
// all: nothing when it does not parse as one, else the address in dotted-decimal form.
enum class Ipv4Reading { NotIpv4, Invalid, Address };
std::pair<Ipv4Reading, std::string> read_ipv4(std::string_view domain) {
  auto labels = domain_labels(domain);
  auto& last = labels.back();
  bool digits =
      !last.empty() && std::ranges::all_of(last, [](char c) { return c >= '0' && c <= '9'; });
  if (!digits && !(last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
                   ipv4_number(last))) {
    return {Ipv4Reading::NotIpv4, {}};
  }
  if (labels.size() > 4) return {Ipv4Reading::Invalid, {}};
  std::uint64_t address = 0;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    auto number = ipv4_number(labels[i]);
    if (!number) return {Ipv4Reading::Invalid, {}};
    bool is_last = i + 1 == labels.size();
    if (!is_last && *number > 255) return {Ipv4Reading::Invalid, {}};
    if (is_last) {
      if (*number >= (std::uint64_t{1} << (8 * (5 - labels.size()))))
        return {Ipv4Reading::Invalid, {}};
      address += *number;
    } else {
      address += *number << (8 * (3 - i));
    }
  }
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!text.empty()) text += '.';
    text += std::to_string((address >> shift) & 0xFF);
  }
  return {Ipv4Reading::Address, std::move(text)};
}

// A URL with an authority whose path does not start with "/" was misread by the library (a host
// split after an address-like start such as 127.0.0.1.evil.test, or a port followed by more
// text); it is read again as parse_web_url reads it, which never gives such a URL.
std::optional<urls::url> reread_if_split(const urls::url_view_base& url) {
  if (!url.has_authority() || url.encoded_path().empty() || url.encoded_path().starts_with('/')) {
    return std::nullopt;
  }
  auto again = parse_web_url(url.buffer());
  if (!again) return urls::url();  // not a URL: no host, an opaque origin
  return std::move(*again);
}

// Plus signs as spaces and %XX as the byte; a "%" without two hex digits stays as it is.
std::string form_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      decoded += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && is_hex_digit(text[i + 1]) &&
               is_hex_digit(text[i + 2])) {
      decoded += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

}  // namespace

Result<urls::url> parse_web_url(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  static constexpr std::string_view NOT_IN_RFC3986 = "|^`{}[]\\\"<>";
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
    if (c == '%')
      kept = i + 2 < text.size() && is_hex_digit(text[i + 1]) && is_hex_digit(text[i + 2]);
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
  // Boost.URL reads a host that starts like an IPv4 address ("127.0.0.1.evil.test") as that
  // address and the rest as the path. A reg-name host is parsed in place of a stand-in instead
  // and set afterwards, where it is read whole.
  std::string host;
  auto span = reg_name_span(escaped);
  if (span && span->second > 0) {
    host = escaped.substr(span->first, span->second);
    if (!is_reg_name(host)) return fail("invalid URL \"" + std::string(text) + "\"");
    escaped.replace(span->first, span->second, "h");
  }
  auto parsed = urls::parse_uri(escaped);
  // The library also takes what follows a port or an IP literal up to the next "/" ("h:80x/",
  // "[::1]x/") as a path; after an authority a path starts with "/".
  if (!parsed || (parsed->has_authority() && !parsed->encoded_path().empty() &&
                  !parsed->encoded_path().starts_with('/'))) {
    return fail("invalid URL \"" + std::string(text) + "\"");
  }
  urls::url url(*parsed);
  if (!host.empty()) url.set_encoded_host(host);
  return url;
}

std::string url_scheme(const urls::url_view_base& url) {
  return ascii_lower(url.scheme());
}

bool has_scheme_among(const urls::url_view_base& url, const std::vector<std::string>& schemes) {
  auto scheme = url_scheme(url);
  return std::ranges::any_of(
      schemes, [&](const std::string& candidate) { return ascii_lower(candidate) == scheme; });
}

std::optional<std::string> url_host(const urls::url_view_base& url) {
  if (auto whole = reread_if_split(url)) return url_host(*whole);
  if (!url.has_authority()) return std::nullopt;
  switch (url.host_type()) {
    case urls::host_type::ipv6:
      return "[" + url.host_ipv6_address().to_string() + "]";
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
  auto [reading, address] = read_ipv4(host);
  if (reading == Ipv4Reading::Invalid) return std::nullopt;
  if (reading == Ipv4Reading::Address) return address;
  return host;
}

Origin url_origin(const urls::url_view_base& url) {
  if (auto whole = reread_if_split(url)) return url_origin(*whole);
  auto scheme = url_scheme(url);
  if (scheme == "blob") {
    auto inner = parse_web_url(url.encoded_path());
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
  // The query text is split here rather than through the library's parameter view, which
  // counts a parameter too many in an empty query before a fragment ("?#") and reads past it.
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!url.has_query()) return pairs;
  std::string_view query = url.encoded_query();
  for (std::size_t start = 0; start <= query.size();) {
    auto end = std::min(query.find('&', start), query.size());
    auto piece = query.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    auto equals = std::min(piece.find('='), piece.size());
    pairs.emplace_back(form_decode(piece.substr(0, equals)),
                       form_decode(piece.substr(std::min(equals + 1, piece.size()))));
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
