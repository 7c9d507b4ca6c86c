/*
 * Answers the toast host interface from a map of windows by label, kept with the work area,
 * counters and log behind one mutex. Interface operations pass through the hook first, then take
 * the lock and read or change the state; those that act on a window also write a log line. Setup
 * and inspection functions skip the hook, and inspection hands out copies, so a result stays
 * usable while other threads go on.
 */
#include "support/fake_toast_host.h"

#include <cmath>
#include <sstream>

namespace qv::test {
namespace {

// Default stream formatting keeps six significant digits and drops a zero fraction: 1572.0 and
// 920.0 give "1572,920".
std::string coords(double x, double y) {
  std::ostringstream out;
  out << x << ',' << y;
  return out.str();
}

}  // namespace

// A hook that throws ends the operation before any state changes.
void FakeToastHost::enter(const std::string& op) {
  if (before) before(op);  // outside the lock: the hook may call back in
}

void FakeToastHost::set_work_area(std::optional<toasts::WorkArea> area) {
  std::lock_guard lock(mutex_);
  area_ = area;
}

void FakeToastHost::add_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  // A new label gets a window at 0,0 with an empty script; one that exists keeps its contents.
  windows_[label];
}

void FakeToastHost::vanish(const std::string& label) {
  std::lock_guard lock(mutex_);
  windows_.erase(label);
}

std::vector<std::string> FakeToastHost::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void FakeToastHost::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

std::uint64_t FakeToastHost::create_attempts() const {
  std::lock_guard lock(mutex_);
  return attempts_;
}

std::uint64_t FakeToastHost::work_area_lookups() const {
  std::lock_guard lock(mutex_);
  return lookups_;
}

std::vector<std::string> FakeToastHost::created_labels() const {
  std::lock_guard lock(mutex_);
  return created_;
}

std::vector<std::string> FakeToastHost::live() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  // The map yields labels in text order, so "toast-10" comes before "toast-2".
  for (const auto& [label, w] : windows_) labels.push_back(label);
  return labels;
}

std::optional<FakeToastHost::Place> FakeToastHost::place(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.place;
}

std::optional<std::string> FakeToastHost::data_script(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.data_script;
}

std::optional<toasts::WorkArea> FakeToastHost::work_area() {
  enter("work_area");
  std::lock_guard lock(mutex_);
  ++lookups_;
  return area_;
}

Result<void> FakeToastHost::create_card(const toasts::CardWindow& card) {
  enter("create_card");
  std::lock_guard lock(mutex_);
  // Counted ahead of the refusals, so refused attempts count too; with fail_create_every at 3,
  // attempts 3 and 6 fail.
  ++attempts_;
  if (fail_create && attempts_ % fail_create_every == 0) return fail(*fail_create);
  if (windows_.count(card.label)) return fail("ya existe una ventana " + card.label);
  // The place is stored in physical pixels but logged unscaled: 1572,920 at scale 1.25 is stored
  // as 1965,1150.
  const double scale = area_ ? area_->scale : 1.0;
  windows_[card.label] = Window{Place{static_cast<std::int32_t>(std::lround(card.at.x * scale)),
                                      static_cast<std::int32_t>(std::lround(card.at.y * scale))},
                                card.data_script};
  created_.push_back(card.label);
  log_.push_back("create " + card.label + " " + coords(card.at.x, card.at.y));
  return {};
}

bool FakeToastHost::exists(const std::string& label) {
  enter("exists");
  std::lock_guard lock(mutex_);
  return windows_.count(label) != 0;
}

void FakeToastHost::destroy(const std::string& label) {
  enter("destroy");
  std::lock_guard lock(mutex_);
  windows_.erase(label);
  log_.push_back("destroy " + label);
}

void FakeToastHost::move(const std::string& label, toasts::PixelPoint to) {
  enter("move");
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  // An unknown label changes no window, yet the call is logged, as in destroy.
  if (it != windows_.end()) it->second.place = Place{to.x, to.y};
  log_.push_back("move " + label + " " + coords(to.x, to.y));
}

void FakeToastHost::evaluate(const std::string& label, const std::string& script) {
  enter("evaluate");
  std::lock_guard lock(mutex_);
  log_.push_back("evaluate " + label + " " + script);
}

void FakeToastHost::show_main_window() {
  enter("show_main_window");
  std::lock_guard lock(mutex_);
  log_.push_back("show main");
}

}  // namespace qv::test
