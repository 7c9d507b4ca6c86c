#include "commands.h"

#include "main_window.h"
#include "shell/args.h"
#include "toasts/alert_request.h"
#include "toasts/shell_toast_host.h"
#include "tray.h"

namespace qv {
namespace {

using shell::Call;
using shell::Shell;
using Json = nlohmann::ordered_json;
using Args = nlohmann::json;

// Counted in code points: a title of 81 is cut to 80, the last of them U+2026.
constexpr std::size_t kTitleLimit = 80;
constexpr std::size_t kBodyLimit = 240;

// What a command's body has besides its arguments.
struct Context {
  Shell& shell;
  const AppSettings& settings;
  CommandState& state;
  const std::string& window_label;  // the calling window
};

Result<Json> notify(const Context& c, const Args& args) {
  auto title = shell::arg_string(args, "title", "qv_notify");
  if (!title) return fail(title.error());
  auto body = shell::arg_string(args, "body", "qv_notify");
  if (!body) return fail(body.error());
  // No notification while the user is looking at the window.
  if (shell::Window* main = c.shell.find_window(kMainLabel)) {
    if (main->is_visible().value_or(false) && main->is_focused().value_or(false)) return Json();
  }
  auto sent = c.shell.notifier().notify(shorten(title.value(), kTitleLimit),
                                        shorten(body.value(), kBodyLimit));
  if (!sent) return fail(sent.error());
  if (shell::Window* main = c.shell.find_window(kMainLabel)) {
    if (main->is_visible().value_or(false)) (void)main->request_attention();
  }
  return Json();
}

Result<Json> unread(const Context& c, const Args& args) {
  auto count = shell::arg_u32(args, "count", "qv_unread");
  if (!count) return fail(count.error());
  // An unchanged count costs this one exchange and nothing else.
  if (c.state.last_unread.exchange(count.value()) == count.value()) return Json();
  shell::TrayIcon* tray = c.shell.find_tray(kTrayId);
  if (tray == nullptr) return Json();  // remembered for when the tray exists
  if (auto images = tray_images(count.value())) (void)tray->set_images(images.value());
  (void)tray->set_tooltip(tray_tooltip(c.settings.product_name, count.value()));
  return Json();
}

Result<Json> open_external(const Context& c, const Args& args) {
  auto url = shell::arg_string(args, "url", "qv_open_external");
  if (!url) return fail(url.error());
  if (!is_accepted_link(url.value())) return fail("Enlace no permitido");
  auto opened = c.shell.link_opener().open(url.value());
  if (!opened) return fail(opened.error());
  return Json();
}

Result<Json> describe_app(const Context& c, const Args&) {
  return app_info(c.settings, c.shell.autostart());
}

Result<Json> set_autostart(const Context& c, const Args& args) {
  auto enabled = shell::arg_bool(args, "enabled", "qv_set_autostart");
  if (!enabled) return fail(enabled.error());
  auto& registrar = c.shell.autostart();
  auto changed = enabled.value() ? registrar.enable() : registrar.disable();
  if (!changed) return fail(changed.error());
  return Json(registrar.is_enabled().value_or(false));
}

// The toast commands' window work, which the host does on the UI thread and waits for.
toasts::ShellToastHost toast_host(const Context& c) {
  return toasts::ShellToastHost(c.shell, main_window_for_toasts(c.shell, c.settings.hosts));
}

Result<Json> alert(const Context& c, const Args& args) {
  auto host = toast_host(c);
  auto request = toasts::decode_alert(args);
  if (!request) return fail(request.error());
  auto shown = c.state.toasts.show_toast(host, request.value().kind, request.value().key,
                                         std::move(request.value().payload));
  if (!shown) return fail(shown.error());
  return Json();
}

Result<Json> toast_close(const Context& c, const Args&) {
  auto host = toast_host(c);
  (void)c.state.toasts.close_toast(host, c.window_label);
  return Json();
}

Result<Json> toast_click(const Context& c, const Args&) {
  auto host = toast_host(c);
  c.state.toasts.click(host, c.window_label);
  return Json();
}

// Where a command's body runs. The toast commands wait for the UI thread, so they
// run on the worker pool, and the reply comes when the task ends.
enum class RunsOn { ui_thread, worker_pool };

struct Command {
  std::string_view name;
  RunsOn runs_on;
  Result<Json> (*body)(const Context&, const Args&);
};

constexpr Command kCommands[] = {
    {"qv_notify", RunsOn::ui_thread, notify},
    {"qv_unread", RunsOn::ui_thread, unread},
    {"qv_open_external", RunsOn::ui_thread, open_external},
    {"qv_app_info", RunsOn::ui_thread, describe_app},
    {"qv_set_autostart", RunsOn::ui_thread, set_autostart},
    {"qv_alert", RunsOn::worker_pool, alert},
    {"qv_toast_close", RunsOn::worker_pool, toast_close},
    {"qv_toast_click", RunsOn::worker_pool, toast_click},
};

const Command* find_command(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

namespace {

// C0 controls (NUL included), DEL, and the C1 controls U+0080..U+009F, which are
// C2 80..C2 9F in UTF-8.
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // C2 also starts printable characters, so the next byte decides: C2 85 is a control, C2 A0 is
    // a no-break space and passes.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

bool is_accepted_link(std::string_view url) {
  // The link reaches the handler as a C string and as a command-line argument: a
  // NUL would cut it short after the check, other controls change what it says.
  if (has_control_character(url)) return false;
  std::string folded(url.substr(0, 8));
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // rfind from position 0 can match only at the very start, so a prefix further inside the text
  // does not count.
  auto starts = [&](std::string_view prefix) { return folded.rfind(prefix, 0) == 0; };
  return starts("https://") || starts("http://") || starts("mailto:");
}

nlohmann::ordered_json app_info(const AppSettings& settings, shell::AutostartRegistrar& registrar) {
  nlohmann::ordered_json info;
  info["version"] = settings.version.to_string();
  info["autostart"] = registrar.is_enabled().value_or(false);
  return info;
}

std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  for (const Command& command : kCommands) names.push_back(command.name);
  return names;
}

shell::CommandHandler make_command_handler(const AppSettings& settings,
                                           std::shared_ptr<CommandState> state) {
  return [&settings, state](Shell& shell, Call& call) -> bool {
    const Command* command = find_command(call.name);
    if (command == nullptr) return false;
    if (command->runs_on == RunsOn::ui_thread) {
      call.reply(command->body({shell, settings, *state, call.window_label}, call.args));
      return true;
    }
    shell.spawn([&shell, &settings, state, command, args = std::move(call.args),
                 label = call.window_label, reply = std::move(call.reply)] {
      reply(command->body({shell, settings, *state, label}, args));
    });
    return true;
  };
}

}  // namespace qv
