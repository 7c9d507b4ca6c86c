#include "shell/gtk/webview/load_failure.h"

#include <string>
#include <utility>

#include "shell/guarded.h"

namespace qv::shell::gtk {
namespace {

struct Watch {
  LoadFailureFn on_failure;
  // A main-frame address whose answer was refused as an error, and where to go.
  std::string refused;
  std::string refused_target;
};

std::string shown_address(WebKitWebView* view) {
  WebKitBackForwardListItem* item =
      webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
  const char* uri =
      item != nullptr ? webkit_back_forward_list_item_get_uri(item) : webkit_web_view_get_uri(view);
  return uri != nullptr ? uri : "";
}

std::optional<std::string> target_for(WebKitWebView* view, Watch& watch, const char* failed) {
  if (failed == nullptr) return std::nullopt;
  return watch.on_failure(failed, shown_address(view));
}

// A load that was stopped (a newer load, a download taking it over, a refusal) is
// no failure to recover from.
bool is_failure(const GError* error) {
  if (error == nullptr) return false;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return false;
  return error->domain != WEBKIT_POLICY_ERROR;
}

gboolean refuse_error_answer(WebKitWebView* view, WebKitPolicyDecision* decision,
                             WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto& watch = *static_cast<Watch*>(data);
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  watch.refused.clear();
  // A proxy that cannot reach the server answers the tunnel with an error status;
  // the view gets it as the page's own answer, with nothing it can show.
  WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
  if (webkit_uri_response_get_status_code(answer) < 400 ||
      webkit_response_policy_decision_is_mime_type_supported(response)) {
    return FALSE;
  }
  const char* uri = webkit_uri_response_get_uri(answer);
  auto target = target_for(view, watch, uri);
  if (!target) return FALSE;
  watch.refused = uri;
  watch.refused_target = std::move(*target);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean go_to(WebKitWebView* view, const std::optional<std::string>& target) {
  if (!target) return FALSE;
  webkit_web_view_load_uri(view, target->c_str());
  return TRUE;
}

gboolean recover(WebKitWebView* view, gchar* failing_uri, GError* error, gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  std::string refused = std::exchange(watch.refused, {});
  if (failing_uri != nullptr && !refused.empty() && refused == failing_uri) {
    return go_to(view, std::exchange(watch.refused_target, {}));
  }
  if (!is_failure(error)) return FALSE;
  return go_to(view, target_for(view, watch, failing_uri));
}

// Where the failure could not be handled, the engine's own answer (the page as it
// came, its error page) stands.
gboolean on_response(WebKitWebView* view, WebKitPolicyDecision* decision,
                     WebKitPolicyDecisionType type, gpointer data) {
  return guarded("load_failure: respuesta", FALSE,
                 [&] { return refuse_error_answer(view, decision, type, data); });
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* failing_uri, GError* error,
                        gpointer data) {
  return guarded("load_failure: carga fallida", FALSE,
                 [&] { return recover(view, failing_uri, error, data); });
}

gboolean on_tls_failed(WebKitWebView* view, gchar* failing_uri, GTlsCertificate*,
                       GTlsCertificateFlags, gpointer data) {
  return guarded("load_failure: certificado", FALSE, [&] {
    auto& watch = *static_cast<Watch*>(data);
    watch.refused.clear();
    return go_to(view, target_for(view, watch, failing_uri));
  });
}

}  // namespace

void watch_load_failures(WebKitWebView* view, LoadFailureFn on_failure) {
  if (!on_failure) return;
  auto* watch = new Watch{std::move(on_failure), {}, {}};
  g_object_set_data_full(G_OBJECT(view), "qv-load-failure-watch", watch,
                         [](gpointer p) { delete static_cast<Watch*>(p); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_response), watch);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), watch);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), watch);
}

}  // namespace qv::shell::gtk
