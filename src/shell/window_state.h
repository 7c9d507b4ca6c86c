// The window-geometry store: one record per window label, kept in a JSON file.
// Portable: it works on Window and Monitor values, the backend feeds it events.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shell/geometry.h"
#include "shell/result.h"
#include "shell/window.h"

namespace qv::shell {

struct WindowRecord {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool is_new() const;  // holds nothing but the values of a new record
  bool operator==(const WindowRecord&) const = default;
};

// Records in file order (labels in the order first seen).
using WindowRecords = std::vector<std::pair<std::string, WindowRecord>>;

// "width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible",
// "decorated", "fullscreen" in that order, two-space indentation.
std::string window_records_to_json(const WindowRecords& records);
// Any JSON layout. A text that is not a JSON object fails; a record that is not an
// object, or has a member out of range or of the wrong type, is left out.
Result<WindowRecords> window_records_from_json(const std::string& text);

class WindowStateStore {
 public:
  // file: none when the data folder cannot be determined (nothing is read or written).
  explicit WindowStateStore(std::optional<std::filesystem::path> file);

  // Reads the file; missing or unreadable counts as empty.
  void load();

  // A window of this label is being made: what it reports of itself before
  // on_created (the backend's default size and place, reached synchronously on
  // some platforms) is not the user's geometry and must not replace the record.
  void on_creating(const std::string& label);
  // Making it failed: its events count again.
  void on_creation_failed(const std::string& label);
  // A window was created: apply its record (decorations, position with the
  // monitor-corner test, size, maximised, full screen; stop at the first failure),
  // or record the live window when there is none or only a new one. Its events
  // count from the end of this call: the record is what was applied.
  // apply=false records the window but never moves it (windows that must not be
  // placed), and forgets it again once it is destroyed.
  void on_created(Window& window, const std::vector<Monitor>& monitors, bool apply = true);
  void on_resized(Window& window);
  void on_moved(Window& window);
  void on_close_requested(Window& window);
  // The one of the three above that a window event calls for, if any.
  void on_event(WindowEventKind kind, Window& window);
  // A window created with apply=false keeps its record only while it is open: no
  // run ever places it by its record, and each toast card has a label of its own.
  void on_destroyed(const Window& window);

  // Refreshes the records of the open windows and writes the whole file.
  Result<void> store(const std::vector<Window*>& open_windows);

  // For tests: what the store holds now.
  WindowRecords records() const;
  const std::optional<std::filesystem::path>& file() const { return file_; }

 private:
  WindowRecord* find(const std::string& label);
  WindowRecord& record_for(const std::string& label);
  void refresh(Window& window);
  bool heard(const Window& window) const;  // its events change its record

  std::optional<std::filesystem::path> file_;
  mutable std::mutex mutex_;
  WindowRecords records_;
  std::set<std::string> unplaced_;  // the open windows created with apply=false
  std::set<std::string> creating_;  // windows being made and placed: not heard yet
};

}  // namespace qv::shell
