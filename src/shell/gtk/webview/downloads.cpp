/*
 * Saves downloads to a path picked here instead of the engine's default. A main-frame answer of an
 * unsupported type is turned into a download, and the context's "download-started" signal then
 * hooks that download's "decide-destination", where folder and name are settled. The context has
 * to be connected before a download starts, because the per-download handler is attached only from
 * that signal.
 */
#include "shell/gtk/webview/downloads.h"

#include <filesystem>
#include <string>

#include "shell/download_name.h"
#include "shell/guarded.h"

namespace qv::shell::gtk {
namespace {

void choose_destination(WebKitDownload* download, const char* suggested) {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::filesystem::path folder = dir != nullptr ? dir : g_get_home_dir();
  // The callback answers whether a candidate name is already taken in this folder, which lets
  // download_name settle on a free one.
  std::filesystem::path target =
      folder / download_name(suggested != nullptr ? suggested : "", [&](const std::string& name) {
        return std::filesystem::exists(folder / name);
      });
  std::string uri = "file://" + target.string();
  // Escapes the path for use in a URI, so a space becomes %20; null means the conversion failed,
  // and the plain string above stands.
  char* file_uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
  if (file_uri != nullptr) uri = file_uri;
  g_free(file_uri);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri.c_str());
}

// Without a name of ours (the folder could not be read, say) the engine picks its
// own, which overwrites nothing either.
gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
  return guarded("downloads: destino", FALSE, [&] {
    choose_destination(download, suggested);
    return TRUE;
  });
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

}  // namespace

bool download_what_cannot_be_shown(WebKitResponsePolicyDecision* response) {
  // Frames and subresources stay with the engine, so an embedded file does not turn into a
  // download.
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return false;
  if (webkit_response_policy_decision_is_mime_type_supported(response)) return false;
  // What the view cannot show is saved rather than dropped.
  webkit_policy_decision_download(WEBKIT_POLICY_DECISION(response));
  return true;
}

void save_downloads_in_user_folder(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace qv::shell::gtk
