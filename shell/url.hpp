// URL helpers on Boost.URL: origins and hosts as the URL Standard defines them, form-encoded
// queries, and joining a reference onto a base.
#pragma once

#include <boost/url/url.hpp>
#include <boost/url/url_view_base.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/error.hpp"

namespace shell {

struct TupleOrigin {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;  // none when it is the scheme's default port
  friend bool operator==(const TupleOrigin&, const TupleOrigin&) = default;
};

// A tuple origin, or an opaque one (no tuple). An opaque origin equals nothing, not even itself.
struct Origin {
  std::optional<TupleOrigin> tuple;
  friend bool operator==(const Origin& a, const Origin& b) {
    return a.tuple && b.tuple && *a.tuple == *b.tuple;
  }
};

// Parses an absolute URL as the web engine serialises it. The URL Standard leaves some bytes
// unescaped that RFC 3986 does not allow (| ^ ` { } [ ] and a "%" without two hex digits after
// the host, a second "#"); they are percent-encoded before parsing. A host is read whole (an
// address-like start does not end it). Fails for anything else that is not a URL.
Result<boost::urls::url> parse_web_url(std::string_view text);

// The scheme in lower case.
std::string url_scheme(const boost::urls::url_view_base& url);
// Whether the URL's scheme is one of `schemes`; schemes are case-insensitive, so a configured one
// may be written in any case.
bool has_scheme_among(const boost::urls::url_view_base& url,
                      const std::vector<std::string>& schemes);
// http(s), ws(s) and ftp URLs have a tuple origin; a blob URL has the origin of the http(s) URL
// it wraps; everything else (file, data, about, custom schemes) is opaque.
Origin url_origin(const boost::urls::url_view_base& url);
// The host as the URL Standard serialises it: lower case and percent-decoded for special schemes,
// where a host whose last label is a number is an IPv4 address (in any of the Standard's forms,
// written in dotted decimal) or invalid; an IPv6 address in brackets. None for URLs without an
// authority (about:, data:, mailto:) and for a special URL whose host is not a valid host.
std::optional<std::string> url_host(const boost::urls::url_view_base& url);

// The query as application/x-www-form-urlencoded name/value pairs, in order, decoded; empty
// pieces between "&"s are skipped.
std::vector<std::pair<std::string, std::string>> query_pairs(const boost::urls::url_view_base& url);
// application/x-www-form-urlencoded: ALPHA DIGIT * - . _ stay, space is "+", every other byte
// is %XX in upper-case hex.
std::string form_encode(std::string_view text);
// Appends name=value, form-encoded, to the query.
void append_query_pair(boost::urls::url& url, std::string_view name, std::string_view value);
// `reference` (absolute, or relative such as "/signin") resolved against `base`.
Result<boost::urls::url> url_join(const boost::urls::url_view_base& base,
                                  std::string_view reference);

}  // namespace shell
