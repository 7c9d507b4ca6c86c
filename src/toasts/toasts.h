// The registry of live toast cards, in creation order (index 0 is the oldest and
// sits lowest), behind one lock. The toast commands call it from worker threads;
// the host carries the window work out on the UI thread, which never takes the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/result.h"
#include "toasts/payload.h"
#include "toasts/toast_host.h"

namespace qv::toasts {

inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kLabelPrefix = "toast-";
// The failure once the lock is broken.
inline constexpr const char* kBrokenLock = "bloqueo";

struct ToastEntry {
  std::string label;
  std::string kind;
  std::string key;
  ToastPayload payload;
};

// "window.__QV_TOAST__ = <payload>;"
std::string data_script(const ToastPayload& payload);
// Redraws a live card after a merge.
std::string update_script(const ToastPayload& payload);
// Hands the identity key to the web application's openChat, if it has one.
std::string open_chat_script(const std::string& key);

// Each request looks the work area up once and hands it down; making room looks
// again after each card it takes away.
class Toasts {
 public:
  // Merges into a live card of the same kind and key, or makes room and creates a
  // new card. Fails with the host's text when the window cannot be created (the
  // label number stays used), and with "bloqueo" once the lock is broken.
  Result<void> show_toast(ToastHost& host, const std::string& kind, const std::string& key,
                          ToastPayload payload);
  // Removes the card and moves the cards above it down. None when the label is not
  // live or the lock is broken.
  std::optional<ToastEntry> close_toast(ToastHost& host, const std::string& label);
  // Closes the card, then, with the lock released, shows the main window and opens
  // the card's chat there. Nothing happens for a card that is already gone.
  void click(ToastHost& host, const std::string& label);

  // Snapshots, taken under the lock.
  std::vector<ToastEntry> entries() const;
  std::uint64_t next_seq() const;
  bool broken() const;
  // Whether some other thread holds the lock right now. Never call it while this
  // thread holds it.
  bool locked_elsewhere() const;

 private:
  Result<void> show_locked(ToastHost& host, const std::string& kind, const std::string& key,
                           ToastPayload& payload);
  std::optional<ToastEntry> close_locked(ToastHost& host, const std::string& label);
  // Takes entry `index` out of the list and its window off the screen.
  ToastEntry take_out(ToastHost& host, std::size_t index);
  // Moves every live card to its slot; nothing without a work area.
  void restack(ToastHost& host, const std::optional<WorkArea>& area);

  mutable std::mutex mutex_;
  std::vector<ToastEntry> entries_;  // guarded by mutex_
  // An operation ended abnormally while holding the lock; stays so for the run.
  bool broken_ = false;                     // guarded by mutex_
  std::atomic<std::uint64_t> next_seq_{0};  // read only under mutex_
};

}  // namespace qv::toasts
