#include "shell/gtk/webview/policy_decisions.h"

#include "shell/gtk/webview/downloads.h"
#include "shell/gtk/webview/drop_guard.h"
#include "shell/gtk/webview/load_failure.h"

namespace qv::shell::gtk {
namespace {

// The first rule that decides ends the asking; what none decides is the engine's.
//
// An answer: the load-failure check comes before the download rule. A proxy's error
// answer is also one the view cannot show, and would be saved as a download instead
// of sending the window where its options say.
//
// A navigation: only the drop guard's refusal of file pages looks at those.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      return refuse_error_answer(view, response) || download_what_cannot_be_shown(response);
    }
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return refuse_file_page(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    default:
      return FALSE;
  }
}

}  // namespace

void decide_policies(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace qv::shell::gtk
