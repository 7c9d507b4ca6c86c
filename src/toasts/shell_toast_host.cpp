#include "toasts/shell_toast_host.h"

#include <future>
#include <memory>
#include <string_view>
#include <type_traits>

#include "toasts/placement.h"

namespace qv::toasts {
namespace {

// Runs fn on the UI thread and waits for its value. Nothing on the UI thread takes
// the registry's lock, so the wait cannot deadlock; and once the event loop has
// ended the shell drops the task unrun, which ends the wait with a failure.
template <class F>
auto on_ui(shell::Shell& shell, F fn) -> Result<decltype(fn())> {
  using R = decltype(fn());
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
  auto done = task->get_future();
  if (shell.on_ui_thread()) {
    (*task)();
  } else {
    // The posted function holds the only reference: dropping it breaks the promise.
    shell.run_on_ui([task = std::move(task)] { (*task)(); });
  }
  try {
    if constexpr (std::is_void_v<R>) {
      done.get();
      return {};
    } else {
      return done.get();
    }
  } catch (const std::future_error&) {
    return fail(kQuitting);
  }
}

bool is_card(const shell::Window* w) {
  return w != nullptr && std::string_view(w->label()).rfind("toast-", 0) == 0;
}

}  // namespace

shell::WindowOptions card_window_options(const CardWindow& card, const std::string& related_to) {
  shell::WindowOptions o;
  o.label = card.label;
  o.url = kToastPage;
  o.title = kToastTitle;
  o.width = kCardWidth;
  o.height = kCardHeight;
  o.position = shell::Point{card.at.x, card.at.y};
  o.visible = true;
  o.decorated = false;
  o.shadow = false;
  o.resizable = false;
  o.always_on_top = true;
  o.skip_taskbar = true;
  o.transparent = true;
  o.focus_on_show = false;
  // Labels start again at "toast-0" every run: a stored place would put a new card
  // where an old card of that label once sat.
  o.restore_geometry = false;
  o.lightweight = true;
  // The card's window has a fixed size: its page must keep the size it was designed at.
  o.text_scaled = false;
  o.page_script = card.data_script;
  o.related_to = related_to;
  return o;
}

namespace {

std::optional<WorkArea> main_window_work_area(shell::Shell& shell, const std::string& main_label) {
  std::optional<shell::Monitor> monitor;
  if (shell::Window* main = shell.find_window(main_label)) monitor = shell.monitor_of(*main);
  if (!monitor) {
    for (const auto& m : shell.monitors()) {
      if (m.primary) monitor = m;
    }
  }
  if (!monitor) return std::nullopt;
  const auto& a = monitor->work_area;
  return WorkArea{static_cast<double>(a.x), static_cast<double>(a.y), static_cast<double>(a.width),
                  static_cast<double>(a.height), monitor->scale};
}

}  // namespace

std::optional<WorkArea> ShellToastHost::work_area() {
  auto area = on_ui(shell_, [this] { return main_window_work_area(shell_, main_.label); });
  return area ? area.value() : std::nullopt;
}

Result<void> ShellToastHost::create_card(const CardWindow& card) {
  auto created = on_ui(shell_, [this, &card]() -> Result<void> {
    // Cards cost no web process of their own: they join the main window's, or a
    // live card's when there is no main window.
    std::string related;
    if (shell_.find_window(main_.label) != nullptr) {
      related = main_.label;
    } else {
      for (shell::Window* w : shell_.windows()) {
        if (is_card(w)) {
          related = w->label();
          break;
        }
      }
    }
    auto created = shell_.create_window(card_window_options(card, related));
    if (!created) return fail(created.error());
    return {};
  });
  if (!created) return fail(created.error());
  return std::move(created.value());
}

bool ShellToastHost::exists(const std::string& label) {
  auto found = on_ui(shell_, [this, &label] { return shell_.find_window(label) != nullptr; });
  return found && found.value();
}

void ShellToastHost::destroy(const std::string& label) {
  (void)on_ui(shell_, [this, &label] {
    if (shell::Window* w = shell_.find_window(label)) (void)w->destroy();
  });
}

void ShellToastHost::move(const std::string& label, PixelPoint to) {
  (void)on_ui(shell_, [this, &label, to] {
    if (shell::Window* w = shell_.find_window(label)) (void)w->set_outer_position(to.x, to.y);
  });
}

void ShellToastHost::evaluate(const std::string& label, const std::string& script) {
  (void)on_ui(shell_, [this, &label, &script] {
    shell::Window* w = shell_.find_window(label);
    if (w == nullptr) return;
    // What is meant for the web application (a contact's id) never reaches another
    // site the main window was led to; checked here, against the page it shows now.
    if (label == main_.label && !main_.shows_own_page(*w)) return;
    (void)w->evaluate_script(script);
  });
}

void ShellToastHost::show_main_window() {
  (void)on_ui(shell_, [this] { main_.show(); });
}

}  // namespace qv::toasts
