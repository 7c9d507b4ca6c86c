// The command bridge, the same for every page engine: a call from a page, from the
// text its relay sends to the one reply that goes back. Every call is checked
// against the access rules before any handler sees it, and gets exactly one reply.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/access.h"
#include "shell/page_address.h"
#include "shell/shell.h"

namespace qv::shell {

// The window a call comes from, as it is when the call arrives.
struct Caller {
  std::string window_label;
  std::string url;                  // its top-level document's address now
  std::optional<PageAddress> page;  // url, parsed; none when it does not parse
};

// Hands a reply's text to the page that called. The bridge calls it on the UI
// thread, once per call, and lets go of it there too, so it may hold the engine's
// objects for the reply.
using PageReplySender = std::function<void(const std::string& text)>;

class CommandBridge {
 public:
  // access must outlive the bridge; shell runs the handler and takes replies back
  // to the UI thread.
  CommandBridge(Shell& shell, const AccessTable& access, CommandHandler handler);

  // frame: "<address>\n<call JSON>" as the relay sends it, the address being the
  // one the relay saw. UI thread.
  void receive(std::string_view frame, const Caller& caller, PageReplySender send) const;

 private:
  Shell& shell_;
  const AccessTable& access_;
  CommandHandler handler_;
};

}  // namespace qv::shell
