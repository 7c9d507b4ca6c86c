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

constexpr std::size_t kTitleLimit = 80;
constexpr std::size_t kBodyLimit = 240;

Result<Json> notify(Shell& shell, const Args& args) {
  auto title = shell::arg_string(args, "title", "qv_notify");
  if (!title) return fail(title.error());
  auto body = shell::arg_string(args, "body", "qv_notify");
  if (!body) return fail(body.error());
  // No notification while the user is looking at the window.
  if (shell::Window* main = shell.find_window(kMainLabel)) {
    if (main->is_visible().value_or(false) && main->is_focused().value_or(false)) return Json();
  }
  auto sent = shell.notifier().notify(shorten(title.value(), kTitleLimit),
                                      shorten(body.value(), kBodyLimit));
  if (!sent) return fail(sent.error());
  if (shell::Window* main = shell.find_window(kMainLabel)) {
    if (main->is_visible().value_or(false)) (void)main->request_attention();
  }
  return Json();
}

Result<Json> unread(Shell& shell, const Args& args, CommandState& state,
                    const AppSettings& settings) {
  auto count = shell::arg_u32(args, "count", "qv_unread");
  if (!count) return fail(count.error());
  // An unchanged count costs this one exchange and nothing else.
  if (state.last_unread.exchange(count.value()) == count.value()) return Json();
  shell::TrayIcon* tray = shell.find_tray(kTrayId);
  if (tray == nullptr) return Json();  // remembered for when the tray exists
  if (auto images = tray_images(count.value())) (void)tray->set_images(images.value());
  (void)tray->set_tooltip(tray_tooltip(settings.product_name, count.value()));
  return Json();
}

Result<Json> open_external(Shell& shell, const Args& args) {
  auto url = shell::arg_string(args, "url", "qv_open_external");
  if (!url) return fail(url.error());
  if (!is_accepted_link(url.value())) return fail("Enlace no permitido");
  auto opened = shell.link_opener().open(url.value());
  if (!opened) return fail(opened.error());
  return Json();
}

Result<Json> set_autostart(Shell& shell, const Args& args) {
  auto enabled = shell::arg_bool(args, "enabled", "qv_set_autostart");
  if (!enabled) return fail(enabled.error());
  auto& registrar = shell.autostart();
  auto changed = enabled.value() ? registrar.enable() : registrar.disable();
  if (!changed) return fail(changed.error());
  return Json(registrar.is_enabled().value_or(false));
}

}  // namespace

namespace {

// C0 controls (NUL included), DEL, and the C1 controls U+0080..U+009F, which are
// C2 80..C2 9F in UTF-8.
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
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
  auto starts = [&](std::string_view prefix) { return folded.rfind(prefix, 0) == 0; };
  return starts("https://") || starts("http://") || starts("mailto:");
}

nlohmann::ordered_json app_info(const AppSettings& settings, shell::AutostartRegistrar& registrar) {
  nlohmann::ordered_json info;
  info["version"] = settings.version.to_string();
  info["autostart"] = registrar.is_enabled().value_or(false);
  return info;
}

shell::CommandHandler make_command_handler(const AppSettings& settings,
                                           std::shared_ptr<CommandState> state) {
  return [&settings, state](Shell& shell, Call& call) -> bool {
    const std::string& name = call.name;
    Result<Json> result = fail("");
    if (name == "qv_notify") {
      result = notify(shell, call.args);
    } else if (name == "qv_unread") {
      result = unread(shell, call.args, *state, settings);
    } else if (name == "qv_open_external") {
      result = open_external(shell, call.args);
    } else if (name == "qv_app_info") {
      result = app_info(settings, shell.autostart());
    } else if (name == "qv_set_autostart") {
      result = set_autostart(shell, call.args);
    } else if (name == "qv_alert" || name == "qv_toast_close" || name == "qv_toast_click") {
      // The toast commands run on the worker pool; their window work is done on the
      // UI thread by the host, and the reply comes when the task ends.
      shell.spawn([&shell, &settings, state, name, args = std::move(call.args),
                   label = call.window_label, reply = std::move(call.reply)]() mutable {
        toasts::ShellToastHost host(shell, main_window_for_toasts(shell, settings.hosts));
        if (name == "qv_alert") {
          auto request = toasts::decode_alert(args);
          if (!request) return reply(fail(request.error()));
          auto shown = state->toasts.show_toast(host, request.value().kind, request.value().key,
                                                std::move(request.value().payload));
          return reply(shown ? Result<Json>(Json()) : Result<Json>(fail(shown.error())));
        }
        if (name == "qv_toast_click") {
          state->toasts.click(host, label);
        } else {
          (void)state->toasts.close_toast(host, label);
        }
        reply(Json());
      });
      return true;
    } else {
      return false;
    }
    call.reply(std::move(result));
    return true;
  };
}

}  // namespace qv
