#include "shell/gtk/webview/load_failure.h"

#include <string>
#include <utility>

#include "shell/guarded.h"

namespace qv::shell::gtk {
namespace {

constexpr const char* kWatchKey = "qv-load-failure-watch";

struct Watch {
  LoadFailureFn on_failure;
  // A main-frame address whose answer was refused as an error, and where to go.
  std::string refused;
  std::string refused_target;
};

// None for a view whose window goes nowhere else on a failure.
Watch* watch_of(WebKitWebView* view) {
  return static_cast<Watch*>(g_object_get_data(G_OBJECT(view), kWatchKey));
}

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

bool refuse(WebKitWebView* view, Watch& watch, WebKitResponsePolicyDecision* response) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return false;
  watch.refused.clear();
  // A proxy that cannot reach the server answers the tunnel with an error status;
  // the view gets it as the page's own answer, with nothing it can show.
  WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
  if (webkit_uri_response_get_status_code(answer) < 400 ||
      webkit_response_policy_decision_is_mime_type_supported(response)) {
    return false;
  }
  const char* uri = webkit_uri_response_get_uri(answer);
  auto target = target_for(view, watch, uri);
  if (!target) return false;
  watch.refused = uri;
  watch.refused_target = std::move(*target);
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(response));
  return true;
}

bool go_to(WebKitWebView* view, const std::optional<std::string>& target) {
  if (!target) return false;
  webkit_web_view_load_uri(view, target->c_str());
  return true;
}

bool recover(WebKitWebView* view, Watch& watch, const char* failing_uri, const GError* error) {
  std::string refused = std::exchange(watch.refused, {});
  if (failing_uri != nullptr && !refused.empty() && refused == failing_uri) {
    return go_to(view, std::exchange(watch.refused_target, {}));
  }
  if (!is_failure(error)) return false;
  return go_to(view, target_for(view, watch, failing_uri));
}

// Where the failure could not be handled, the engine's own answer (the page as it
// came, its error page) stands; a view without a watch has nothing to handle.
template <class Rule>
bool with_watch(WebKitWebView* view, const char* where, Rule rule) {
  Watch* watch = watch_of(view);
  return watch != nullptr && guarded(where, false, [&] { return rule(*watch); });
}

}  // namespace

bool refuse_error_answer(WebKitWebView* view, WebKitResponsePolicyDecision* response) {
  return with_watch(view, "load_failure: respuesta",
                    [&](Watch& watch) { return refuse(view, watch, response); });
}

bool recover_from_failed_load(WebKitWebView* view, const char* failing_uri, const GError* error) {
  return with_watch(view, "load_failure: carga fallida",
                    [&](Watch& watch) { return recover(view, watch, failing_uri, error); });
}

bool recover_from_tls_failure(WebKitWebView* view, const char* failing_uri) {
  return with_watch(view, "load_failure: certificado", [&](Watch& watch) {
    watch.refused.clear();
    return go_to(view, target_for(view, watch, failing_uri));
  });
}

void watch_load_failures(WebKitWebView* view, LoadFailureFn on_failure) {
  if (!on_failure) return;
  g_object_set_data_full(G_OBJECT(view), kWatchKey, new Watch{std::move(on_failure), {}, {}},
                         [](gpointer p) { delete static_cast<Watch*>(p); });
}

}  // namespace qv::shell::gtk
