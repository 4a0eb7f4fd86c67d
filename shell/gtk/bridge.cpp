// The command bridge on WebKitGTK: the custom scheme (a POST whose body is read without blocking
// the main thread) and the fallback script message, both answered on the main thread.
#include "shell/gtk/bridge.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <cctype>
#include <memory>
#include <type_traits>
#include <utility>

#include "shell/ascii.hpp"
#include "shell/bridge.hpp"
#include "shell/bridge_body.hpp"
#include "shell/bridge_script.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/shell_state.hpp"

namespace shell::gtk {

namespace {

// The window label a web view of ours carries; a web view without it is not ours.
constexpr const char* WINDOW_LABEL_KEY = "desk-bridge-window-label";
constexpr const char* MESSAGE_BRIDGE_KEY = "desk-bridge-messages";
// Longer script messages and scheme bodies are read on the runtime's blocking pool, not on the
// main thread.
constexpr std::size_t LONG_TEXT = std::size_t{64} << 10;

const std::string* window_label_of(WebKitWebView* view) {
  return view ? static_cast<const std::string*>(g_object_get_data(G_OBJECT(view), WINDOW_LABEL_KEY))
              : nullptr;
}

// Runs `read` (the reading of a text `length` long) and gives its result to `then` on the main
// thread. A long text is read on the blocking pool, so the window stays responsive whoever sent
// it; the checks and the hand-off to the extension happen on the main thread as for any call.
template <class Read, class Then>
void read_then(const ShellApp& app, std::size_t length, Read read, Then then) {
  if (length <= LONG_TEXT) return then(read());
  asio::post(app_runtime(app).blocking_pool(),
             [app, read = std::move(read), then = std::move(then)]() mutable {
               auto result = std::make_shared<std::invoke_result_t<Read&>>(read());
               run_on_main_thread(
                   app, [then = std::move(then), result]() mutable { then(std::move(*result)); });
             });
}

// --- the scheme path ------------------------------------------------------------------------

// A scheme call admitted before its body is read: the key, the caller and the command are checked
// first, so a page that may not call reads nothing into memory.
struct SchemeCall {
  ShellApp app;
  GObjectPtr<WebKitURISchemeRequest> request;
  GObjectPtr<GInputStream> body_stream;
  BridgeCall call;
  Admission admission;
  std::string content_type;
  BodyBuffer body;
};

void respond(WebKitURISchemeRequest* request, int status, const char* reason,
             const std::string& content_type, std::string text,
             const std::map<std::string, std::string>& extra_headers) {
  auto* bytes = g_bytes_new(text.data(), text.size());
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(text.size())));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (auto& [name, value] : extra_headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// CORS lets the caller read the answer only when it names the caller's origin.
std::map<std::string, std::string> cors_headers(const std::map<std::string, std::string>& request) {
  std::map<std::string, std::string> headers;
  auto origin = request.find("origin");
  if (origin != request.end() && !origin->second.empty()) {
    headers["Access-Control-Allow-Origin"] = origin->second;
    headers["Vary"] = "Origin";
  }
  return headers;
}

void refuse(WebKitURISchemeRequest* request, int status, const char* reason, std::string text,
            const std::map<std::string, std::string>& request_headers) {
  respond(request, status, reason, "text/plain; charset=utf-8", std::move(text),
          cors_headers(request_headers));
}

void answer_scheme(WebKitURISchemeRequest* request, const CommandReply& reply,
                   const std::map<std::string, std::string>& request_headers) {
  if (reply.ok) {
    respond(request, 200, "OK", "application/json", reply.text, cors_headers(request_headers));
  } else {
    refuse(request, 400, "Bad Request", reply.text, request_headers);
  }
}

// Main thread.
void offer_scheme_call(SchemeCall& pending, Result<RequestBody> body) {
  auto& headers = pending.call.headers;
  if (!body) return refuse(pending.request.get(), 400, "Bad Request", body.error().text, headers);
  pending.call.body = std::move(*body);
  auto app = pending.app;
  auto request = pending.request;
  auto answerer = std::make_shared<Answerer>([app, request, headers](CommandReply reply) {
    run_on_main_thread(app, [request, headers, reply = std::move(reply)] {
      answer_scheme(request.get(), reply, headers);
    });
  });
  offer_call(app, std::move(pending.call), std::move(pending.admission), std::move(answerer));
}

// Main thread, once the whole body is in: a long body is decoded (a JSON body parsed) away from
// the main thread, as a long message is read.
void dispatch_scheme_call(std::unique_ptr<SchemeCall> pending) {
  auto bytes = std::move(pending->body).take();
  auto size = bytes.size();
  auto app = pending->app;
  std::shared_ptr<SchemeCall> call(std::move(pending));
  read_then(
      app, size,
      [type = call->content_type, bytes = std::move(bytes)]() mutable {
        return body_from_bytes(type, std::move(bytes));
      },
      [call](Result<RequestBody> body) { offer_scheme_call(*call, std::move(body)); });
}

void refuse_too_large(SchemeCall& pending) {
  refuse(pending.request.get(), 413, "Payload Too Large", "Body too large", pending.call.headers);
}

void read_next(std::unique_ptr<SchemeCall> pending);

void on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SchemeCall> pending(static_cast<SchemeCall*>(data));
  GError* error = nullptr;
  gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (got < 0) {
    std::string text = error ? error->message : "cannot read the request body";
    g_clear_error(&error);
    return refuse(pending->request.get(), 400, "Bad Request", text, pending->call.headers);
  }
  if (got == 0) return dispatch_scheme_call(std::move(pending));
  if (!pending->body.add(static_cast<std::size_t>(got))) return refuse_too_large(*pending);
  read_next(std::move(pending));
}

void read_next(std::unique_ptr<SchemeCall> pending) {
  auto room = pending->body.room();
  auto* stream = pending->body_stream.get();
  g_input_stream_read_async(stream, room.data(), room.size(), G_PRIORITY_DEFAULT, nullptr,
                            on_body_read, pending.release());
}

std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request) {
  std::map<std::string, std::string> headers;
  auto* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!soup_headers) return headers;
  soup_message_headers_foreach(
      soup_headers,
      [](const char* name, const char* value, gpointer data) {
        (*static_cast<std::map<std::string, std::string>*>(data))[ascii_lower(name)] = value;
      },
      &headers);
  return headers;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& app = *static_cast<ShellApp*>(data);
  auto headers = request_headers(request);
  const std::string* label = window_label_of(webkit_uri_scheme_request_get_web_view(request));
  if (!label) return refuse(request, 403, "Forbidden", "Unknown web view", headers);

  const char* method = webkit_uri_scheme_request_get_http_method(request);
  std::string verb = method ? method : "";
  if (verb == "OPTIONS") {
    auto answer = cors_headers(headers);
    answer["Access-Control-Allow-Methods"] = "POST";
    if (auto asked = headers.find("access-control-request-headers"); asked != headers.end()) {
      answer["Access-Control-Allow-Headers"] = asked->second;
    }
    answer["Access-Control-Max-Age"] = "600";
    return respond(request, 204, "No Content", "text/plain", "", answer);
  }
  if (verb != "POST") {
    return refuse(request, 405, "Method Not Allowed", "Method not allowed", headers);
  }
  auto scheme = read_scheme_request(webkit_uri_scheme_request_get_uri(request), headers, *label);
  if (!scheme) return refuse(request, 400, "Bad Request", scheme.error().text, headers);
  auto& call = scheme->call;
  auto admission = admit_call(app, call);
  if (!admission) return refuse(request, 400, "Bad Request", admission.error().text, call.headers);
  if (auto type = check_body_type(scheme->content_type); !type) {
    return refuse(request, 400, "Bad Request", type.error().text, call.headers);
  }
  BodyBuffer body(scheme->stated_length);
  if (body.too_large_from_the_start()) {
    return refuse(request, 413, "Payload Too Large", "Body too large", call.headers);
  }
  auto pending = std::make_unique<SchemeCall>(SchemeCall{
      app, GObjectPtr<WebKitURISchemeRequest>::retain(request),
      GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request)),
      std::move(call), std::move(*admission), std::move(scheme->content_type), std::move(body)});
  if (!pending->body_stream) return dispatch_scheme_call(std::move(pending));
  read_next(std::move(pending));
}

// --- the script-message path ------------------------------------------------------------------

struct MessageBridge {
  ShellApp app;
  std::string label;
  WebKitWebView* view;  // owns this record
  GObjectPtr<JSCContext> values;
  SignalConnection connection;
};

void reply_message(MessageBridge& bridge, WebKitScriptMessageReply* reply, const CommandReply& r) {
  if (!bridge.values) bridge.values = GObjectPtr<JSCContext>::adopt(jsc_context_new());
  auto text = (r.ok ? "1" : "0") + r.text;
  // By its length: a reply may hold NUL characters.
  auto* bytes = g_bytes_new(text.data(), text.size());
  auto* value = jsc_value_new_string_from_bytes(bridge.values.get(), bytes);
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// A script message on its way; its reply stays referenced until it is answered.
struct PendingMessage {
  ShellApp app;
  GObjectPtr<WebKitWebView> view;
  WebKitScriptMessageReply* reply;
  std::string label;
  std::string caller_url;  // the page the web view showed when the message came
  // The engine's copy of the text, read where it is (not copied again), twice for an admitted
  // call: its head for the admission, then the whole of it.
  std::shared_ptr<char> chars;
  std::string_view text;

  // Main thread, once.
  void finish(const CommandReply& answer) {
    if (!reply) return;
    auto* record =
        static_cast<MessageBridge*>(g_object_get_data(G_OBJECT(view.get()), MESSAGE_BRIDGE_KEY));
    if (record) reply_message(*record, reply, answer);
    webkit_script_message_reply_unref(std::exchange(reply, nullptr));
  }
};

// A script message that has been admitted, waiting for its headers and body.
struct AdmittedMessage {
  BridgeCall call;
  Admission admission;
};

// Main thread.
void offer_message(std::shared_ptr<PendingMessage> pending,
                   std::shared_ptr<AdmittedMessage> admitted, Result<MessageCall> message) {
  if (!message) return pending->finish({false, message.error().text});
  auto& call = admitted->call;
  call.headers = std::move(message->headers);
  call.body = std::move(message->body);
  auto app = pending->app;
  auto answerer = std::make_shared<Answerer>([pending](CommandReply answer) {
    run_on_main_thread(pending->app,
                       [pending, answer = std::move(answer)] { pending->finish(answer); });
  });
  offer_call(app, std::move(call), std::move(admitted->admission), std::move(answerer));
}

// Main thread: a message is judged by its head; only an admitted one is read whole.
void admit_message(std::shared_ptr<PendingMessage> pending, Result<MessageHead> head) {
  if (!head) return pending->finish({false, head.error().text});
  auto admitted = std::make_shared<AdmittedMessage>();
  auto& call = admitted->call;
  call.path = CallPath::Message;
  call.command = std::move(head->command);
  call.presented_key = std::move(head->key);
  call.caller_url = pending->caller_url;
  call.window_label = pending->label;
  call.webview_label = pending->label;
  auto admission = admit_call(pending->app, call);
  if (!admission) return pending->finish({false, admission.error().text});
  admitted->admission = std::move(*admission);
  read_then(
      pending->app, pending->text.size(), [pending] { return parse_message(pending->text); },
      [pending, admitted](Result<MessageCall> message) {
        offer_message(pending, admitted, std::move(message));
      });
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* bridge = static_cast<MessageBridge*>(data);
  if (!jsc_value_is_string(value)) {
    reply_message(*bridge, reply, {false, "Invalid message"});
    return TRUE;
  }
  const char* page = webkit_web_view_get_uri(bridge->view);
  std::shared_ptr<char> chars(jsc_value_to_string(value), g_free);
  std::string_view text = chars ? chars.get() : "";
  auto pending = std::make_shared<PendingMessage>(
      PendingMessage{bridge->app, GObjectPtr<WebKitWebView>::retain(bridge->view),
                     webkit_script_message_reply_ref(reply), bridge->label, page ? page : "",
                     std::move(chars), text});
  read_then(
      bridge->app, text.size(), [pending] { return read_message_head(pending->text); },
      [pending](Result<MessageHead> head) { admit_message(pending, std::move(head)); });
  return TRUE;
}

// The script that holds the key: in the bridge's world, where no page code runs, and only in
// documents at the app's scheme and host (it leaves at once where the origin is not the app's).
// Frames of other hosts never get it, not even as script text.
void add_keyed_script(WebKitUserContentManager* content, const BridgeScripts& scripts) {
  if (scripts.keyed.empty()) return;
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, BRIDGE_MESSAGE_HANDLER, BRIDGE_SCRIPT_WORLD);
  const char* allowed[] = {scripts.keyed_url_pattern.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new_for_world(
      scripts.keyed.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, BRIDGE_SCRIPT_WORLD, allowed, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

void register_bridge_scheme(WebKitWebContext* context, const ShellApp& app) {
  webkit_web_context_register_uri_scheme(
      context, BRIDGE_SCHEME, on_scheme_request, new ShellApp(app),
      [](gpointer data) { delete static_cast<ShellApp*>(data); });
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, BRIDGE_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, BRIDGE_SCHEME);
}

void attach_bridge(WebKitWebView* view, WebKitUserContentManager* content, const ShellApp& app,
                   const std::string& window_label) {
  g_object_set_data_full(G_OBJECT(view), WINDOW_LABEL_KEY, new std::string(window_label),
                         [](gpointer data) { delete static_cast<std::string*>(data); });
  // One handler name in the page's world (calls without the key) and in the bridge's own
  // world (the keyed script's calls); both arrive as the same signal.
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, BRIDGE_MESSAGE_HANDLER, nullptr);
  add_keyed_script(content, app.state().bridge_scripts);
  auto* bridge = new MessageBridge{app, window_label, view, {}, {}};
  auto signal = std::string("script-message-with-reply-received::") + BRIDGE_MESSAGE_HANDLER;
  bridge->connection = connect(content, signal.c_str(), on_script_message, bridge);
  g_object_set_data_full(G_OBJECT(view), MESSAGE_BRIDGE_KEY, bridge,
                         [](gpointer data) { delete static_cast<MessageBridge*>(data); });
}

}  // namespace shell::gtk
