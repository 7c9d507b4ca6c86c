/*
 * Runs shell requests against plain members that a test sets and reads directly. Autostart and
 * tray calls, and the creation of windows and trays, are logged first, then checked against an
 * optional failure text, and change state only when that text is unset. The notifier and the link
 * opener keep just what got through. FakeShell owns its windows and its single tray, while call()
 * drives a command handler and collects the reply.
 */
#include "support/fake_shell.h"

namespace qv::test {

Result<void> FakeAutostart::enable() {
  calls.push_back("enable");
  if (fail_change) return fail(*fail_change);
  enabled = true;
  return {};
}

Result<void> FakeAutostart::disable() {
  calls.push_back("disable");
  if (fail_change) return fail(*fail_change);
  enabled = false;
  return {};
}

Result<bool> FakeAutostart::is_enabled() {
  calls.push_back("ask");
  if (fail_ask) return fail(*fail_ask);
  return enabled;
}

// A refused notification leaves no trace here, unlike FakeAutostart, whose calls list also holds
// failed attempts.
Result<void> FakeNotifier::notify(const std::string& title, const std::string& body) {
  if (refuse) return fail(*refuse);
  shown.push_back({title, body});
  return {};
}

Result<void> FakeLinkOpener::open(const std::string& url) {
  if (refuse) return fail(*refuse);
  opened.push_back(url);
  return {};
}

Result<void> FakeTray::set_images(const std::vector<shell::Image>& images) {
  std::string call = "images";
  for (const auto& image : images) {
    call += " " + std::to_string(image.width) + "x" + std::to_string(image.height);
  }
  calls.push_back(call);
  if (fail_image) return fail(*fail_image);
  options.images = images;
  return {};
}

Result<void> FakeTray::set_tooltip(const std::string& tooltip) {
  calls.push_back("tooltip " + tooltip);
  if (fail_tooltip) return fail(*fail_tooltip);
  options.tooltip = tooltip;
  return {};
}

Result<void> FakeTray::set_checked(std::string_view item_id, bool checked) {
  calls.push_back("checked " + std::string(item_id) + (checked ? " true" : " false"));
  if (fail_checked) return fail(*fail_checked);
  // There is no early exit, so items sharing an id all change; an unknown id changes nothing and
  // still succeeds.
  for (auto& item : options.menu) {
    if (item.id == item_id) item.checked = checked;
  }
  return {};
}

// The answer is stored before the callback runs, so a handler that asks is_shown_by_host() already
// gets the new value.
void FakeTray::host_change(shell::Shell& shell, bool shown) {
  shown_by_host = shown;
  if (options.on_host_change) options.on_host_change(shell, shown);
}

FakeShell::FakeShell(std::optional<std::filesystem::path> data_dir)
    : data_dir_(std::move(data_dir)) {}

FakeWindow& FakeShell::add_window(const std::string& label) {
  auto window = std::make_unique<FakeWindow>(label);
  FakeWindow& ref = *window;
  // Reusing a label destroys the earlier FakeWindow, and pointers to it dangle. Moving the
  // unique_ptr does not move the window itself, so ref stays valid.
  windows_[label] = std::move(window);
  return ref;
}

FakeWindow* FakeShell::fake(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

shell::Window* FakeShell::find_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<shell::Window*> FakeShell::windows() {
  std::vector<shell::Window*> out;
  // The map is ordered by label, so the result is too, whatever the order of creation.
  for (auto& [label, w] : windows_) out.push_back(w.get());
  return out;
}

Result<shell::Window*> FakeShell::create_window(const shell::WindowOptions& options) {
  log.push_back("create_window " + options.label);
  if (fail_create) return fail(*fail_create);
  created.push_back(options);
  FakeWindow& w = add_window(options.label);
  w.state.visible = options.visible;
  w.state.url = options.url;
  return static_cast<shell::Window*>(&w);
}

Result<shell::TrayIcon*> FakeShell::create_tray(shell::TrayOptions options) {
  log.push_back("create_tray " + options.id);
  if (fail_tray) return fail(*fail_tray);
  // A second creation destroys the previous tray, whatever its id, so pointers from earlier calls
  // must not be kept.
  tray_ = std::make_unique<FakeTray>();
  tray_->options = std::move(options);
  tray_->shown_by_host = tray_shown_by_host;
  return static_cast<shell::TrayIcon*>(tray_.get());
}

shell::TrayIcon* FakeShell::find_tray(std::string_view id) {
  return tray_ && tray_->options.id == id ? tray_.get() : nullptr;
}

std::optional<shell::Monitor> FakeShell::monitor_of(shell::Window&) {
  if (monitor_list.empty()) return std::nullopt;
  return monitor_list.front();
}

Result<void> FakeShell::store_window_state() {
  ++geometry_stores;
  log.push_back("store_window_state");
  return {};
}

std::string CallOutcome::text() const {
  if (!reply) return "<no reply>";
  if (!reply->ok()) return "error: " + reply->error();
  return reply->value().dump();
}

CallOutcome call(const shell::CommandHandler& handler, shell::Shell& shell, const std::string& name,
                 nlohmann::json args, const std::string& label) {
  CallOutcome outcome;
  // The callback writes to a local by reference, so the handler must reply before it returns.
  // FakeShell::spawn() runs its work at once, which lets replies from spawned work arrive in time.
  // A second reply would replace the first.
  shell::Call c{name, std::move(args), label, [&outcome](Result<nlohmann::ordered_json> r) {
                  outcome.reply.emplace(std::move(r));
                }};
  outcome.taken = handler(shell, c);
  return outcome;
}

}  // namespace qv::test
