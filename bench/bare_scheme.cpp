// The floor for the bridge round-trip benchmark: a bare WebKitGTK window with a custom scheme whose
// handler only reads a POST body (without blocking the main loop) and answers "null".
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace {

// State of one asynchronous body read: a reference on the request, the body stream, the Origin to
// echo back, and a 1 MiB (1 << 20) buffer that every read overwrites, since the body is drained
// and never kept. The chain of on_read callbacks owns it, and the last one deletes it.
struct Read {
  WebKitURISchemeRequest* request;
  GInputStream* stream;
  std::string origin;
  std::vector<char> chunk = std::vector<char>(1 << 20);
};

// Replies with the four-byte body "null", the given status and a JSON content type. The CORS
// headers echo the request's Origin, so a cross-origin fetch may read the answer, and they allow
// the content-type and key headers that a preflight asks about. The local references are dropped
// only after the response has been handed to the request.
void answer(WebKitURISchemeRequest* request, const std::string& origin, int status) {
  GInputStream* body = g_memory_input_stream_new_from_data("null", 4, nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, 4);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers",
                              "content-type, x-desk-invoke-key");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(body);
}

// Each completion either queues the next read into the same buffer, so the body is consumed chunk
// by chunk without blocking the main loop, or, on end of stream (0) or an error (negative, its
// GError discarded), answers 200 and releases the stream, the request reference and the Read. For
// example, a 2.5 MiB body needs at least three reads that return data before the one that returns
// 0.
void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<Read*>(data);
  gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
  if (got > 0) {
    g_input_stream_read_async(read->stream, read->chunk.data(), read->chunk.size(),
                              G_PRIORITY_DEFAULT, nullptr, on_read, read);
    return;
  }
  answer(read->request, read->origin, 200);
  g_object_unref(read->stream);
  g_object_unref(read->request);
  delete read;
}

// Takes the Origin header, or an empty string when there are no headers or no Origin. A request
// without a body is answered at once. Otherwise the request is referenced so that it outlives this
// callback, and the first read is started, leaving the answer to on_read.
void on_request(WebKitURISchemeRequest* request, gpointer) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return answer(request, origin ? origin : "", 200);
  auto* read =
      new Read{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), stream, origin ? origin : ""};
  g_input_stream_read_async(stream, read->chunk.data(), read->chunk.size(), G_PRIORITY_DEFAULT,
                            nullptr, on_read, read);
}

}  // namespace

// Exits with status 2 unless exactly one argument, the page URI, is given. The scheme is
// registered on a fresh context and marked secure and CORS-enabled, so pages can POST to it with
// fetch.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bare-ipc", on_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare-ipc");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare-ipc");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 832);
  // The view must be built with this context, or requests to the scheme never reach on_request.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
}
