#include "shell/window_state.h"

#include "shell/atomic_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace qv::shell {
namespace {

using ordered_json = nlohmann::ordered_json;

template <class T>
T clamp_to(std::int64_t v) {
  if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
    return std::numeric_limits<T>::min();
  }
  if (v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    return std::numeric_limits<T>::max();
  }
  return static_cast<T>(v);
}

// Reads one integer member into out; absent members keep the new-record value.
template <class T>
bool read_integer(const ordered_json& record, const char* name, T& out) {
  auto it = record.find(name);
  if (it == record.end()) return true;
  if (!it->is_number_integer()) return false;
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(v);
    return true;
  }
  auto v = it->get<std::int64_t>();
  if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    return false;
  }
  out = static_cast<T>(v);
  return true;
}

bool read_bool(const ordered_json& record, const char* name, bool& out) {
  auto it = record.find(name);
  if (it == record.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

std::optional<WindowRecord> record_from_json(const ordered_json& j) {
  WindowRecord r;
  bool ok = j.is_object() && read_integer(j, "width", r.width) &&
            read_integer(j, "height", r.height) && read_integer(j, "x", r.x) &&
            read_integer(j, "y", r.y) && read_integer(j, "prev_x", r.prev_x) &&
            read_integer(j, "prev_y", r.prev_y) && read_bool(j, "maximized", r.maximized) &&
            read_bool(j, "visible", r.visible) && read_bool(j, "decorated", r.decorated) &&
            read_bool(j, "fullscreen", r.fullscreen);
  if (!ok) return std::nullopt;
  return r;
}

bool query_false(Result<bool> r) {
  return r.ok() && !r.value();
}

bool query_true(Result<bool> r) {
  return r.ok() && r.value();
}

// The window is seen maximised for the first time since it was last seen otherwise:
// where it was is where it goes back to, kept in prev while it stays maximised.
void enter_maximized(WindowRecord& r) {
  if (r.maximized) return;
  r.maximized = true;
  r.prev_x = r.x;
  r.prev_y = r.y;
}

}  // namespace

bool WindowRecord::is_new() const {
  return *this == WindowRecord{};
}

std::string window_records_to_json(const WindowRecords& records) {
  ordered_json root = ordered_json::object();
  for (const auto& [label, r] : records) {
    ordered_json j = ordered_json::object();
    j["width"] = r.width;
    j["height"] = r.height;
    j["x"] = r.x;
    j["y"] = r.y;
    j["prev_x"] = r.prev_x;
    j["prev_y"] = r.prev_y;
    j["maximized"] = r.maximized;
    j["visible"] = r.visible;
    j["decorated"] = r.decorated;
    j["fullscreen"] = r.fullscreen;
    root[label] = std::move(j);
  }
  // Labels are ours, but a replacement character beats an exception on bad UTF-8.
  return root.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

Result<WindowRecords> window_records_from_json(const std::string& text) {
  ordered_json root = ordered_json::parse(text, nullptr, false);
  if (root.is_discarded()) return fail("el archivo de ventanas no es JSON válido");
  if (!root.is_object()) return fail("el archivo de ventanas no es un objeto JSON");
  WindowRecords records;
  records.reserve(root.size());
  for (const auto& [label, value] : root.items()) {
    // One window's bad record costs that window its place, not the others theirs.
    if (auto r = record_from_json(value)) records.emplace_back(label, r.value());
  }
  return records;
}

WindowStateStore::WindowStateStore(std::optional<std::filesystem::path> file)
    : file_(std::move(file)) {}

void WindowStateStore::load() {
  std::lock_guard lock(mutex_);
  records_.clear();
  if (!file_) return;
  std::ifstream in(*file_, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return;
  auto parsed = window_records_from_json(text.str());
  // An invalid file counts as empty; the next store replaces it.
  if (parsed) records_ = std::move(parsed.value());
}

WindowRecord* WindowStateStore::find(const std::string& label) {
  for (auto& [l, r] : records_) {
    if (l == label) return &r;
  }
  return nullptr;
}

WindowRecord& WindowStateStore::record_for(const std::string& label) {
  if (auto* r = find(label)) return *r;
  records_.emplace_back(label, WindowRecord{});
  return records_.back().second;
}

void WindowStateStore::refresh(Window& window) {
  WindowRecord& r = record_for(window.label());
  auto maximized = window.is_maximized();
  if (query_true(maximized)) {
    enter_maximized(r);
  } else if (maximized) {
    r.maximized = false;
  }
  if (auto v = window.is_decorated()) r.decorated = v.value();
  if (auto v = window.is_fullscreen()) r.fullscreen = v.value();

  // Size and position of a maximised or minimised window say nothing about where
  // the user left it; unknown state counts as either.
  if (!query_false(std::move(maximized)) || !query_false(window.is_minimized())) return;
  if (auto size = window.inner_size();
      size && size.value().width != 0 && size.value().height != 0) {
    r.width = clamp_to<std::uint32_t>(size.value().width);
    r.height = clamp_to<std::uint32_t>(size.value().height);
  }
  if (auto pos = window.outer_position()) {
    r.x = clamp_to<std::int32_t>(pos.value().x);
    r.y = clamp_to<std::int32_t>(pos.value().y);
  }
}

namespace {

bool corner_on_a_monitor(const WindowRecord& r, std::int64_t x, std::int64_t y,
                         const std::vector<Monitor>& monitors) {
  const std::int64_t xs[] = {x, x + r.width};
  const std::int64_t ys[] = {y, y + r.height};
  for (const Monitor& m : monitors) {
    const Rect& b = m.bounds;
    for (auto cx : xs) {
      for (auto cy : ys) {
        if (cx >= b.x && cx < b.x + b.width && cy >= b.y && cy < b.y + b.height) return true;
      }
    }
  }
  return false;
}

// Each step's failure ends the application of the record.
void apply_record(const WindowRecord& r, Window& window, const std::vector<Monitor>& monitors) {
  if (!window.set_decorated(r.decorated)) return;

  const std::int64_t x = r.maximized ? r.prev_x : r.x;
  const std::int64_t y = r.maximized ? r.prev_y : r.y;
  if (corner_on_a_monitor(r, x, y, monitors) && !window.set_outer_position(x, y)) return;

  // A zero size is never recorded from a live window; setting one would only
  // shrink the window to its minimum.
  if (r.width != 0 && r.height != 0 && !window.set_inner_size(r.width, r.height)) return;

  if (r.maximized && !window.set_maximized(true)) return;
  (void)window.set_fullscreen(r.fullscreen);
}

}  // namespace

void WindowStateStore::on_creating(const std::string& label) {
  std::lock_guard lock(mutex_);
  creating_.insert(label);
}

void WindowStateStore::on_creation_failed(const std::string& label) {
  std::lock_guard lock(mutex_);
  creating_.erase(label);
}

bool WindowStateStore::heard(const Window& window) const {
  return creating_.count(window.label()) == 0;
}

void WindowStateStore::on_created(Window& window, const std::vector<Monitor>& monitors,
                                  bool apply) {
  WindowRecord r;
  {
    std::lock_guard lock(mutex_);
    if (!apply) unplaced_.insert(window.label());
    const WindowRecord* stored = find(window.label());
    if (!apply || stored == nullptr || stored->is_new()) {
      creating_.erase(window.label());
      refresh(window);
      return;
    }
    r = *stored;
  }
  // Unlocked: a backend may report the move or resize while the step runs; those
  // are the record's own values coming back, and would only shift prev_x/prev_y.
  apply_record(r, window, monitors);
  std::lock_guard lock(mutex_);
  creating_.erase(window.label());
}

void WindowStateStore::on_resized(Window& window) {
  std::lock_guard lock(mutex_);
  if (!heard(window)) return;
  auto maximized = window.is_maximized();
  if (query_true(maximized) && query_false(window.is_minimized())) {
    enter_maximized(record_for(window.label()));
    return;
  }
  if (!query_false(std::move(maximized)) || !query_false(window.is_minimized())) return;
  auto size = window.inner_size();
  if (!size) return;
  WindowRecord& r = record_for(window.label());
  r.maximized = false;
  r.width = clamp_to<std::uint32_t>(size.value().width);
  r.height = clamp_to<std::uint32_t>(size.value().height);
}

void WindowStateStore::on_moved(Window& window) {
  std::lock_guard lock(mutex_);
  if (!heard(window)) return;
  if (!query_false(window.is_minimized())) return;
  auto pos = window.outer_position();
  if (!pos) return;
  WindowRecord& r = record_for(window.label());
  auto maximized = window.is_maximized();
  if (query_true(maximized)) {
    // Where a maximised window sits is not where it goes back to, however often
    // the window manager moves it (maximising takes more than one move on some).
    enter_maximized(r);
  } else {
    if (maximized) r.maximized = false;
    r.prev_x = r.x;
    r.prev_y = r.y;
  }
  r.x = clamp_to<std::int32_t>(pos.value().x);
  r.y = clamp_to<std::int32_t>(pos.value().y);
}

void WindowStateStore::on_close_requested(Window& window) {
  std::lock_guard lock(mutex_);
  if (!heard(window)) return;
  refresh(window);
}

void WindowStateStore::on_event(WindowEventKind kind, Window& window) {
  switch (kind) {
    case WindowEventKind::Resized:
      on_resized(window);
      break;
    case WindowEventKind::Moved:
      on_moved(window);
      break;
    case WindowEventKind::CloseRequested:
      on_close_requested(window);
      break;
    default:
      break;
  }
}

void WindowStateStore::on_destroyed(const Window& window) {
  std::lock_guard lock(mutex_);
  if (unplaced_.erase(window.label()) == 0) return;
  std::erase_if(records_, [&](const auto& entry) { return entry.first == window.label(); });
}

Result<void> WindowStateStore::store(const std::vector<Window*>& open_windows) {
  // Held through the write so that two stores cannot land out of order.
  std::lock_guard lock(mutex_);
  for (Window* w : open_windows) {
    if (w != nullptr) refresh(*w);
  }
  if (!file_) return {};
  if (file_->has_parent_path()) {
    std::error_code ec;  // a failure shows up as the write's failure
    std::filesystem::create_directories(file_->parent_path(), ec);
  }
  return write_file_atomically(*file_, window_records_to_json(records_));
}

WindowRecords WindowStateStore::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

}  // namespace qv::shell
