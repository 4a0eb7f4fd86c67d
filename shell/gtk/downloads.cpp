// Downloads: each is offered to its window's download handler, which allows or refuses it.
#include <glib/gstdio.h>

#include <cstdlib>

#include "shell/gtk/gtk_backend.hpp"
#include "shell/url.hpp"

namespace shell::gtk {

namespace {

// One record per download, shared by its three signal handlers below and owned by the download
// object, which deletes it with its data. The window is kept by label, so each handler looks it up
// again and finds nothing once the window has gone.
struct DownloadRecord {
  GtkBackend* backend;
  std::string window_label;
  boost::urls::url url;
  std::optional<std::filesystem::path> path;
  bool failed = false;
};

std::filesystem::path download_folder() {
  // The XDG download folder when the desktop defines one, else Downloads under the home folder.
  if (const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return special;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

// The suggested name reduced to a plain file name, made unique in the folder. Creates nothing:
// the folder is made only once the download is allowed.
std::filesystem::path destination_for(const std::filesystem::path& folder, const char* suggested) {
  // filename() drops any directory part, so a suggested "a/b/report.pdf" becomes "report.pdf".
  std::string name = suggested ? std::filesystem::path(suggested).filename().string() : "";
  if (name.empty() || name == "." || name == "..") name = "download";
  std::error_code ignored;
  auto candidate = folder / name;
  auto stem = candidate.stem().string();
  auto extension = candidate.extension().string();
  // Counts up until no file has that name: with "report.pdf" and "report (1).pdf" present, the
  // result is "report (2).pdf". An error from exists() counts as no file.
  for (int n = 1; std::filesystem::exists(candidate, ignored); ++n) {
    candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
  }
  return candidate;
}

DownloadHandler* handler_of(DownloadRecord& record) {
  auto* window = record.backend->find(record.window_label);
  // Null when the window has closed or has no download handler.
  return window && window->builder.on_download ? &window->builder.on_download : nullptr;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto& record = *static_cast<DownloadRecord*>(data);
  auto* handler = handler_of(record);
  auto folder = download_folder();
  auto destination = destination_for(folder, suggested);
  DownloadEvent event = DownloadRequested{record.url, destination};
  // Without a handler, or when it refuses, the download is cancelled. TRUE is returned on both
  // paths, so no other handler picks a destination.
  if (handler == nullptr || !(*handler)(event)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  // Set only for an allowed download; on_finished reports nothing without it.
  record.path = destination;
  char* uri = g_filename_to_uri(destination.c_str(), nullptr, nullptr);
  // If the path cannot be made into a file URI, no destination is set.
  if (uri) webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_failed(WebKitDownload*, GError*, gpointer data) {
  // WebKitGTK emits "finished" after "failed", so this flag is read by on_finished.
  static_cast<DownloadRecord*>(data)->failed = true;
}

void on_finished(WebKitDownload*, gpointer data) {
  auto& record = *static_cast<DownloadRecord*>(data);
  // Success is reported as the download not having failed.
  if (auto* handler = handler_of(record); handler && record.path) {
    (*handler)(DownloadFinished{record.url, record.path, !record.failed});
  }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto& backend = *static_cast<GtkBackend*>(data);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  auto parsed = parse_web_url(uri ? uri : "");
  NativeWindow* window = backend.find(webkit_download_get_web_view(download));
  // A download whose URL does not parse, or whose web view belongs to no known window, is
  // cancelled before any handler sees it.
  if (!parsed || window == nullptr) {
    webkit_download_cancel(download);
    return;
  }
  auto* record = new DownloadRecord{&backend, window->label, std::move(*parsed), {}, false};
  g_object_set_data_full(
      G_OBJECT(download), "desk-download", record,
      +[](gpointer p) { delete static_cast<DownloadRecord*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), record);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), record);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), record);
}

}  // namespace

void connect_downloads(GtkBackend& backend, WebKitWebContext* context) {
  // Called once, when web_context() first creates the context.
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &backend);
}

}  // namespace shell::gtk
