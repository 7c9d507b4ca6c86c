// The command bridge: every call from a page is checked against the access rules
// before any handler sees it.
#include "gtk_shell.h"
#include "shell/args.h"
#include "shell/page_address.h"

namespace qv::shell::gtk {
namespace {

bool same_origin(const PageAddress& a, const PageAddress& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace

void GtkShell::dispatch_call(GtkWebWindow& window, const std::string& href, CallText read,
                             Reply reply) {
  nlohmann::json& call = read.call;
  if (read.too_deep || !call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
    reply(fail("llamada no válida"));
    return;
  }
  std::string name = call["cmd"].get<std::string>();

  // The caller is the window's top-level document. The relay also stamps the address
  // it saw; a call that crossed a navigation to another origin is refused.
  std::optional<PageAddress> page = window.page_address();
  if (page && href != window.url()) {
    auto stamped = parse_page_address(href);
    if (!stamped || !same_origin(*page, *stamped)) page.reset();
  }
  if (!config_.access.admits(name, window.label(), page)) {
    reply(fail(refused_text(name)));
    return;
  }

  if (!read.too_deep_arg.empty()) {
    reply(fail(mismatch_text(read.too_deep_arg, name, kTooDeepDetail)));
    return;
  }

  nlohmann::json args = nlohmann::json::object();
  if (auto a = call.find("args"); a != call.end() && a->is_object()) args = std::move(*a);
  Call admitted{name, std::move(args), window.label(), std::move(reply)};
  if (!handler_ || !handler_(*this, admitted)) {
    if (admitted.reply) admitted.reply(fail(not_found_text(name)));
  }
}

}  // namespace qv::shell::gtk
