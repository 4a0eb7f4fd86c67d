// The native side of the command bridge, without its toolkit: who is calling, the access check,
// and handing an admitted call to its extension.
#pragma once

#include <boost/url/url_view.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/access_check.hpp"
#include "shell/plugin.hpp"

namespace shell {

// The request header that carries the invoke key on the scheme path.
inline constexpr const char* INVOKE_KEY_HEADER = "x-desk-invoke-key";
// The request header in which the page script states a raw body's length.
inline constexpr const char* BODY_LENGTH_HEADER = "x-desk-body-length";
// Longer command texts are refused without being echoed.
inline constexpr std::size_t MAX_COMMAND_LENGTH = std::size_t{64} << 10;
// Larger bodies are refused rather than held in memory; a body of exactly this size passes.
inline constexpr std::size_t MAX_BODY = std::size_t{1} << 30;

enum class CallPath {
  Scheme,   // the caller's origin is the Origin header the engine set
  Message,  // no origin of its own: the caller is the web view's current page, if it shows the key
};

struct BridgeCall {
  CallPath path = CallPath::Scheme;
  std::string command;  // "plugin:<extension>|<command>"
  RequestBody body;
  std::map<std::string, std::string> headers;  // lower-case names, without the invoke key
  std::optional<std::string> presented_key;
  std::string caller_url;  // Scheme: the Origin header; Message: the web view's page ("" unknown)
  std::string window_label;
  std::string webview_label;
};

// "scheme://host[:port]" as a page sees its own origin (default port left out); "" for a URL
// without a web origin.
std::string web_origin(const boost::urls::url_view& url);
// The app URL's origin, "" when the pages do not come from a URL.
std::string app_origin(const AppContext& context);

// Local only for a caller with the right key whose origin is the app URL's; remote for another
// web origin when the engine vouches for it (scheme path); otherwise unknown.
Caller identify_caller(const BridgeCall& call, bool key_matches, std::string_view app_origin);

// What lets a call through: the grants that apply and the extension that will be offered it.
struct Admission {
  std::vector<tamrok_desktop::CommandGrant> grants;
  std::size_t plugin = 0;  // index into the application's extensions
};

// Checks the key, the command and the access table, and finds the extension; needs no body.
// Refuses with the text the page gets.
Result<Admission> admit_call(const ShellApp& app, const BridgeCall& call);
// Offers an admitted call to its extension. Every outcome answers through `answerer` (an
// extension may answer later, from another thread).
void offer_call(const ShellApp& app, BridgeCall call, Admission admission,
                std::shared_ptr<Answerer> answerer);

// --- decoding what the page sent --------------------------------------------------------------

// The command from a scheme request's URI: "desk-ipc://localhost/?<percent-encoded command>" (the
// page script's form, which no path normalisation reaches) or "desk-ipc://localhost/<...>".
Result<std::string> command_from_uri(std::string_view uri);

// A scheme request before its body: the call (its headers without the invoke key and the length
// header), the body's content type and the length the page stated, if it stated one.
struct SchemeRequest {
  BridgeCall call;
  std::string content_type;
  std::optional<std::uint64_t> stated_length;
};
// `headers` with lower-case names, as the engine gives them.
Result<SchemeRequest> read_scheme_request(std::string_view uri,
                                          std::map<std::string, std::string> headers,
                                          const std::string& label);
// Whether a scheme request's body of this content type can be read at all ("Unsupported body
// type"), asked before the body is read.
Result<void> check_body_type(std::string_view content_type);
// A scheme request's body by its content type: raw bytes, or JSON.
Result<RequestBody> body_from_bytes(std::string_view content_type, std::vector<std::uint8_t> bytes);

// A fallback script message: JSON text {"command", "key"?, "headers", "kind": "bytes"|"json",
// "body"}, a byte body as an array of numbers. It is read twice: its head for the admission, then
// the whole of it for an admitted call only, so a refused message builds no body.
struct MessageHead {
  std::string command;
  std::optional<std::string> key;
};
struct MessageCall {
  std::string command;
  std::optional<std::string> key;
  std::map<std::string, std::string> headers;  // lower-case names, without the invoke key
  RequestBody body;
};
// Checks the whole text as parse_message does (and refuses it with the same text), but keeps only
// the command and the key: its cost is one pass over the text, whatever the body holds.
Result<MessageHead> read_message_head(std::string_view json_text);
Result<MessageCall> parse_message(std::string_view json_text);

}  // namespace shell
