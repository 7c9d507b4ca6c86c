// The toast registry's window operations on the web-view shell. Called from the
// worker pool: each operation is carried out on the UI thread and waited for. Once
// the program is quitting, each comes back at once with nothing done: a failure,
// false, no work area.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "config.h"
#include "shell/page_address.h"
#include "shell/shell.h"
#include "toasts/toast_host.h"

namespace qv::toasts {

inline constexpr auto kToastPage = shell::local_address("toast.html");
inline constexpr const char* kToastTitle = "Aviso de " QORVA_PRODUCT_NAME;
// The failure of window work asked for while the program is quitting.
inline constexpr const char* kQuitting = "el programa se está cerrando";

// What the cards need of the program's main window, handed in by the program. The
// functions are called on the UI thread.
struct MainWindowHooks {
  std::string label;
  // Unminimise, show, focus.
  std::function<void()> show;
  // Whether the page it shows is one of the web application's own.
  std::function<bool(shell::Window& main)> shows_own_page;
};

// The settings of a card window.
shell::WindowOptions card_window_options(const CardWindow& card, const std::string& related_to);

class ShellToastHost final : public ToastHost {
 public:
  ShellToastHost(shell::Shell& shell, MainWindowHooks main)
      : shell_(shell), main_(std::move(main)) {}

  std::optional<WorkArea> work_area() override;
  Result<void> create_card(const CardWindow& card) override;
  bool exists(const std::string& label) override;
  void destroy(const std::string& label) override;
  void move(const std::string& label, PixelPoint to) override;
  void evaluate(const std::string& label, const std::string& script) override;
  void show_main_window() override;

 private:
  shell::Shell& shell_;
  MainWindowHooks main_;
};

}  // namespace qv::toasts
