// A ToastHost for tests: card windows by label with their places, a work area
// that can change or be absent, refused creations and a hook before every
// operation (which may throw). Safe to share between threads.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "toasts/toast_host.h"

namespace qv::test {

class FakeToastHost : public toasts::ToastHost {
 public:
  struct Place {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Place&) const = default;
  };

  explicit FakeToastHost(std::optional<toasts::WorkArea> area = std::nullopt) : area_(area) {}

  // Setup, before the host is shared.
  // Called with the operation's name ("work_area", "create_card", "exists",
  // "destroy", "move", "evaluate", "show_main_window") before it runs.
  std::function<void(const std::string& op)> before;
  // Refuses the creation attempts whose number (from 1) is a multiple of every.
  std::optional<std::string> fail_create;
  std::uint64_t fail_create_every = 1;

  void set_work_area(std::optional<toasts::WorkArea> area);
  void add_window(const std::string& label);  // e.g. "main"
  void vanish(const std::string& label);      // goes away without the registry

  // What happened: "create toast-0 1572,920" (device-independent pixels),
  // "destroy toast-0", "move toast-1 1572,920", "evaluate main SCRIPT", "show main".
  std::vector<std::string> log() const;
  void clear_log();
  std::uint64_t create_attempts() const;
  std::uint64_t work_area_lookups() const;          // calls of work_area()
  std::vector<std::string> created_labels() const;  // successful creations, in order
  std::vector<std::string> live() const;            // windows that exist now
  // Physical pixels: the last move, else the creation place times the scale.
  std::optional<Place> place(const std::string& label) const;
  std::optional<std::string> data_script(const std::string& label) const;

  std::optional<toasts::WorkArea> work_area() override;
  Result<void> create_card(const toasts::CardWindow& card) override;
  bool exists(const std::string& label) override;
  void destroy(const std::string& label) override;
  void move(const std::string& label, toasts::PixelPoint to) override;
  void evaluate(const std::string& label, const std::string& script) override;
  void show_main_window() override;

 private:
  struct Window {
    Place place;
    std::string data_script;
  };
  void enter(const std::string& op);

  mutable std::mutex mutex_;
  std::optional<toasts::WorkArea> area_;
  std::map<std::string, Window> windows_;
  std::vector<std::string> log_;
  std::vector<std::string> created_;
  std::uint64_t attempts_ = 0;
  std::uint64_t lookups_ = 0;
};

}  // namespace qv::test
