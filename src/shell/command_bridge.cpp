#include "shell/command_bridge.h"

#include <cstdint>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "config.h"
#include "shell/args.h"
#include "shell/call_text.h"

namespace qv::shell {
namespace {

constexpr const char* kUnanswered = "la orden terminó sin respuesta";

std::string dumped(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The one format of a reply's text, as the page reads it: {"ok":true,"value":V,"id":ID}
// or {"ok":false,"error":TEXT,"id":ID}, ID being the call's integer id as written, or
// null. The bridge's own word on a call nobody answered puts the id first, as the
// relay's word on a failed post does.
enum class IdPlace { last, first };
std::string reply_text(std::string_view id, const Result<nlohmann::ordered_json>& result,
                       IdPlace place = IdPlace::last) {
  constexpr std::string_view kId = R"("id":)";
  const std::string outcome =
      result.ok() ? dumped(result.value()) : dumped(nlohmann::ordered_json(result.error()));
  std::string text;
  text.reserve(outcome.size() + id.size() + 32);
  text += '{';
  if (place == IdPlace::first) {
    text += kId;
    text += id;
    text += ',';
  }
  text += result.ok() ? R"("ok":true,"value":)" : R"("ok":false,"error":)";
  text += outcome;
  if (place == IdPlace::last) {
    text += ',';
    text += kId;
    text += id;
  }
  text += '}';
  return text;
}

// The one reply a call gets: the first that comes, or the bridge's own when the last
// holder lets go without one. Used on the UI thread only.
class PendingReply {
 public:
  PendingReply(std::string id, PageReplySender send) : id_(std::move(id)), send_(std::move(send)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    if (!done_) send(reply_text(id_, fail(kUnanswered), IdPlace::first));
  }

  const std::string& id() const { return id_; }
  void send(const std::string& text) {
    if (std::exchange(done_, true)) return;
    send_(text);
  }

 private:
  const std::string id_;
  PageReplySender send_;  // let go with the reply, on the UI thread
  bool done_ = false;
};

// The call's integer id as written; "null" for any other.
std::string id_of(const nlohmann::json& call) {
  if (call.is_object()) {
    if (auto id = call.find("id"); id != call.end()) {
      if (id->is_number_unsigned()) return std::to_string(id->get<std::uint64_t>());
      if (id->is_number_integer()) return std::to_string(id->get<std::int64_t>());
    }
  }
  return "null";
}

bool same_origin(const PageAddress& a, const PageAddress& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace

CommandBridge::CommandBridge(Shell& shell, const AccessTable& access, CommandHandler handler)
    : shell_(shell), access_(access), handler_(std::move(handler)) {}

void CommandBridge::receive(std::string_view frame, const Caller& caller,
                            PageReplySender send) const {
#if QORVA_TEST_HOOKS
  // Benchmarks compare the bridge with a bare round trip through the same handler.
  if (frame.rfind("echo:", 0) == 0) {
    send(std::string(frame));
    return;
  }
#endif
  // "<address>\n<call JSON>"; no URL holds a line break.
  auto newline = frame.find('\n');
  std::string_view href =
      newline == std::string_view::npos ? std::string_view() : frame.substr(0, newline);
  std::string_view text =
      newline == std::string_view::npos ? std::string_view() : frame.substr(newline + 1);
  const bool too_long = text.size() > kMaxCallTextBytes;
  // A text that does not parse loses its id, and its reply then reaches no caller:
  // the reader takes all that a page's JSON.stringify writes, lone surrogates included.
  CallText read = newline == std::string_view::npos || too_long ? CallText{} : read_call_text(text);
  std::string id = too_long ? leading_call_id(text) : id_of(read.call);

  Shell* shell = &shell_;
  // The last reference may go on any thread; the reply and the sender are let go on
  // the UI thread.
  std::shared_ptr<PendingReply> pending(new PendingReply(std::move(id), std::move(send)),
                                        [shell](PendingReply* p) {
                                          if (shell->on_ui_thread()) {
                                            delete p;
                                          } else {
                                            shell->run_on_ui([p] { delete p; });
                                          }
                                        });
  Reply reply = [pending, shell](Result<nlohmann::ordered_json> result) {
    std::string text = reply_text(pending->id(), result);
    if (shell->on_ui_thread()) {
      pending->send(text);
    } else {
      shell->run_on_ui([pending, text = std::move(text)] { pending->send(text); });
    }
  };

  if (too_long) {
    reply(fail(too_long_text(text.size())));
    return;
  }
  nlohmann::json& call = read.call;
  auto cmd = call.find("cmd");  // none in a value that is not an object
  if (read.too_deep || cmd == call.end() || !cmd->is_string()) {
    reply(fail("llamada no válida"));
    return;
  }
  std::string name = std::move(cmd->get_ref<std::string&>());

  // The caller is the window's top-level document. The relay also stamps the address
  // it saw; a call that crossed a navigation to another origin is refused.
  std::optional<PageAddress> page = caller.page;
  if (page && href != caller.url) {
    auto stamped = parse_page_address(href);
    if (!stamped || !same_origin(*page, *stamped)) page.reset();
  }
  if (!access_.admits(name, caller.window_label, page)) {
    reply(fail(refused_text(name)));
    return;
  }

  if (!read.too_deep_arg.empty()) {
    reply(fail(mismatch_text(read.too_deep_arg, name, kTooDeepDetail)));
    return;
  }

  nlohmann::json args = nlohmann::json::object();
  if (auto a = call.find("args"); a != call.end() && a->is_object()) args = std::move(*a);
  Call admitted{name, std::move(args), caller.window_label, std::move(reply)};
  if (!handler_ || !handler_(shell_, admitted)) {
    if (admitted.reply) admitted.reply(fail(not_found_text(name)));
  }
}

}  // namespace qv::shell
