/*
 * Owns the windows and trays in two maps, by label and by id, and hands out raw pointers that hold
 * until the entry is erased. Creating either one checks the name first, then has the backend make
 * it, then stores it. A window-state store, when there is one, is told before a window is made,
 * once it is made or has failed, and when it is forgotten.
 */
#include "shell/platform_shell.h"

namespace qv::shell {

Window* PlatformShell::find_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<Window*> PlatformShell::windows() {
  std::vector<Window*> out;
  for (auto& [label, window] : windows_) out.push_back(window.get());
  return out;
}

Result<Window*> PlatformShell::create_window(const WindowOptions& options) {
  if (options.label.empty()) return fail("una ventana necesita una etiqueta");
  if (windows_.count(options.label) != 0) {
    return fail("ya existe una ventana con la etiqueta " + options.label);
  }
  auto* store = window_state();
  // Some backends report the window's default size and place while making it.
  if (store) store->on_creating(options.label);
  auto made = make_window(options);
  if (!made) {
    // Closes the on_creating call above: a label announced there ends in on_creation_failed or
    // on_created.
    if (store) store->on_creation_failed(options.label);
    return fail(made.error());
  }
  Window* window = made.value().get();
  windows_.emplace(options.label, std::move(made.value()));
  // Comes before show, so that a restored place and size are set before the window appears.
  if (store) store->on_created(*window, monitors(), options.restore_geometry);
  if (options.visible) {
    (void)window->show();
    if (options.focus_on_show) (void)window->focus();
  }
  open_page(*window, options);
  return window;
}

std::unique_ptr<Window> PlatformShell::forget_window(Window& window) {
  auto it = windows_.find(window.label());
  // The pointer is compared as well as the label, so a window no longer held cannot remove another
  // one made later under the same label.
  if (it == windows_.end() || it->second.get() != &window) return nullptr;
  if (auto* store = window_state()) store->on_destroyed(window);
  std::unique_ptr<Window> gone = std::move(it->second);
  windows_.erase(it);
  return gone;
}

Result<TrayIcon*> PlatformShell::create_tray(TrayOptions options) {
  if (one_tray_ && !trays_.empty()) return fail("el icono de bandeja ya existe");
  if (trays_.count(options.id) != 0) return fail("ya existe un icono de bandeja " + options.id);
  // Copied first, since make_tray takes options by move and the id is still needed as the map key.
  std::string id = options.id;
  auto made = make_tray(std::move(options));
  if (!made) return fail(made.error());
  TrayIcon* tray = made.value().get();
  trays_.emplace(std::move(id), std::move(made.value()));
  return tray;
}

TrayIcon* PlatformShell::find_tray(std::string_view id) {
  auto it = trays_.find(id);
  return it == trays_.end() ? nullptr : it->second.get();
}

Result<void> PlatformShell::store_window_state() {
  if (auto* store = window_state()) return store->store(windows());
  return {};
}

}  // namespace qv::shell
