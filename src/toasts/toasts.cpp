#include "toasts/toasts.h"

#include <algorithm>

#include "toasts/placement.h"

namespace qv::toasts {

std::string data_script(const ToastPayload& payload) {
  return "window.__QV_TOAST__ = " + payload_json(payload) + ";";
}

std::string update_script(const ToastPayload& payload) {
  // The guard makes the script do nothing on a page that has not defined qvUpdate.
  return "window.qvUpdate && window.qvUpdate(" + payload_json(payload) + ")";
}

std::string open_chat_script(const std::string& key) {
  // The key is JSON text, which reads as a script literal of the same value.
  return "window.QorvaDesktop && typeof window.QorvaDesktop.openChat === 'function' && "
         "window.QorvaDesktop.openChat(" +
         key + ")";
}

Result<void> Toasts::show_toast(ToastHost& host, const std::string& kind, const std::string& key,
                                ToastPayload payload) {
  // Locking is deferred into the try block because lock() may throw, and callers must get a
  // failure result instead of an exception.
  std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
  try {
    lock.lock();
  } catch (...) {
    return fail(kBrokenLock);
  }
  if (broken_) return fail(kBrokenLock);
  try {
    return show_locked(host, kind, key, payload);
  } catch (...) {
    // The list may be half changed: nobody may trust it again.
    broken_ = true;
    return fail(kBrokenLock);
  }
}

std::optional<ToastEntry> Toasts::close_toast(ToastHost& host, const std::string& label) {
  std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
  try {
    lock.lock();
  } catch (...) {
    return std::nullopt;
  }
  if (broken_) return std::nullopt;
  try {
    return close_locked(host, label);
  } catch (...) {
    broken_ = true;
    return std::nullopt;
  }
}

void Toasts::click(ToastHost& host, const std::string& label) {
  // Removal under the lock decides who wins: of two clicks on one card, only the first gets an
  // entry back and goes on to open the chat.
  std::optional<ToastEntry> removed = close_toast(host, label);
  if (!removed) return;
  // Lock released: the main window and its page are best-effort.
  try {
    host.show_main_window();
    if (host.exists(kMainWindow)) host.evaluate(kMainWindow, open_chat_script(removed->key));
  } catch (...) {
  }
}

Result<void> Toasts::show_locked(ToastHost& host, const std::string& kind, const std::string& key,
                                 ToastPayload& payload) {
  auto same = std::find_if(entries_.begin(), entries_.end(),
                           [&](const ToastEntry& e) { return e.kind == kind && e.key == key; });
  if (same != entries_.end()) {
    // An online card keeps running as it is; its timer is not restarted.
    if (kind != "message") return {};
    ToastPayload& shown = same->payload;
    shown.count += 1;
    shown.text = std::move(payload.text);
    if (payload.avatar) shown.avatar = std::move(payload.avatar);
    if (host.exists(same->label)) host.evaluate(same->label, update_script(shown));
    return {};
  }

  std::optional<WorkArea> area = host.work_area();
  while (entries_.size() >= max_cards(area)) {
    auto online = std::find_if(entries_.begin(), entries_.end(),
                               [](const ToastEntry& e) { return e.kind == "online"; });
    (void)take_out(
        host, online != entries_.end() ? static_cast<std::size_t>(online - entries_.begin()) : 0);
    // The screen may have changed meanwhile: the limit and the places follow it.
    area = host.work_area();
    restack(host, area);
  }

  const std::uint64_t n = next_seq_.fetch_add(1, std::memory_order_seq_cst);
  const std::string label = kLabelPrefix + std::to_string(n);
  const std::size_t slot = entries_.size();
  auto created =
      host.create_card(CardWindow{label, creation_position(area, slot), data_script(payload)});
  if (!created) return fail(created.error());
  entries_.push_back(ToastEntry{label, kind, key, std::move(payload)});
  return {};
}

std::optional<ToastEntry> Toasts::close_locked(ToastHost& host, const std::string& label) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const ToastEntry& e) { return e.label == label; });
  if (it == entries_.end()) return std::nullopt;
  ToastEntry removed = take_out(host, static_cast<std::size_t>(it - entries_.begin()));
  restack(host, host.work_area());
  return removed;
}

ToastEntry Toasts::take_out(ToastHost& host, std::size_t index) {
  ToastEntry removed = std::move(entries_[index]);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  if (host.exists(removed.label)) host.destroy(removed.label);
  return removed;
}

void Toasts::restack(ToastHost& host, const std::optional<WorkArea>& area) {
  if (!area) return;
  for (std::size_t j = 0; j < entries_.size(); ++j) {
    const std::string& label = entries_[j].label;
    if (host.exists(label)) host.move(label, to_pixels(slot_position(*area, j)));
  }
}

std::vector<ToastEntry> Toasts::entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_;
}

std::uint64_t Toasts::next_seq() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return next_seq_.load();
}

bool Toasts::broken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return broken_;
}

bool Toasts::locked_elsewhere() const {
  if (!mutex_.try_lock()) return true;
  mutex_.unlock();
  return false;
}

}  // namespace qv::toasts
