// The toast registry's window operations on the web-view shell. Called from the
// worker pool: each operation is carried out on the UI thread and waited for. Once
// the program is quitting, each comes back at once with nothing done: a failure,
// false, no work area.
#pragma once

#include <utility>

#include "app_settings.h"
#include "shell/shell.h"
#include "toasts/toast_host.h"

namespace qv::toasts {

inline constexpr const char* kToastPage = "qorva://localhost/toast.html";
inline constexpr const char* kToastTitle = "Aviso de Qorva Messenger";
// The failure of window work asked for while the program is quitting.
inline constexpr const char* kQuitting = "el programa se está cerrando";

// The settings of a card window.
shell::WindowOptions card_window_options(const CardWindow& card, const std::string& related_to);

class ShellToastHost final : public ToastHost {
 public:
  ShellToastHost(shell::Shell& shell, ServerHosts hosts)
      : shell_(shell), hosts_(std::move(hosts)) {}

  std::optional<WorkArea> work_area() override;
  Result<void> create_card(const CardWindow& card) override;
  bool exists(const std::string& label) override;
  void destroy(const std::string& label) override;
  void move(const std::string& label, std::int32_t x, std::int32_t y) override;
  void evaluate(const std::string& label, const std::string& script) override;
  void show_main_window() override;

 private:
  shell::Shell& shell_;
  ServerHosts hosts_;
};

}  // namespace qv::toasts
