/*
 * Builds the tray icon with its menu and carries out what the user picks there. create_tray ties
 * the menu, the click and the host report to their handlers; the item ids it sets are the strings
 * on_tray_menu compares. The pictures and the tooltip each come from a function of the unread
 * count, and creation uses them with a count of 0.
 */
#include "tray.h"

#include "main_window.h"
#include "platform_texts.h"
#include "put_away.h"
#include "resources.h"
#include "shell/codec.h"

namespace qv {

using shell::MenuItem;
using shell::MenuItemKind;

// One PNG that fails to decode fails the whole set. An empty folder is a failure too, so success
// means at least one picture.
Result<std::vector<shell::Image>> tray_images(std::uint32_t unread) {
  std::vector<shell::Image> images;
  for (auto png : resources::under(unread == 0 ? "icons/tray/" : "icons/tray-unread/")) {
    auto image = shell::decode_png(png);
    if (!image) return fail(image.error());
    images.push_back(std::move(image.value()));
  }
  if (images.empty()) return fail("imagen de la bandeja no encontrada");
  return images;
}

std::string tray_tooltip(const std::string& product_name, std::uint32_t unread) {
  if (unread == 0) return product_name;
  if (unread == 1) return product_name + ": 1 mensaje sin leer";
  return product_name + ": " + std::to_string(unread) + " mensajes sin leer";
}

Result<void> create_tray(shell::Shell& shell, const AppSettings& settings) {
  shell::TrayOptions options;
  options.id = kTrayId;
  options.tooltip = tray_tooltip(settings.product_name, 0);
  const std::string& name = settings.product_name;
  // A failed query leaves the item unticked and does not stop the tray from being created.
  bool autostart = shell.autostart().is_enabled().value_or(false);
  options.menu = {
      MenuItem{"open", "Abrir " + name, MenuItemKind::Normal, false},
      MenuItem{"", "", MenuItemKind::Separator, false},
      MenuItem{"autostart", kPlatformTexts.autostart_item, MenuItemKind::Check, autostart},
      MenuItem{"reload", "Recargar", MenuItemKind::Normal, false},
      MenuItem{"", "", MenuItemKind::Separator, false},
      MenuItem{"quit", "Salir de " + name, MenuItemKind::Normal, false},
  };
  auto images = tray_images(0);
  if (!images) return fail("no se pudo crear el icono de la bandeja: " + images.error());
  options.images = std::move(images.value());
  // With the menu kept off the primary button, its release is free to bring the window back in
  // on_tray_event.
  options.menu_on_primary = false;
  options.on_menu = on_tray_menu;
  options.on_event = on_tray_event;
  options.on_host_change = on_tray_host_change;
  auto tray = shell.create_tray(std::move(options));
  if (!tray) return fail(tray.error());
  return {};
}

void on_tray_event(shell::Shell& shell, shell::TrayEventKind kind) {
  if (kind == shell::TrayEventKind::PrimaryRelease) show_main_window(shell);
}

void on_tray_menu(shell::Shell& shell, const std::string& item_id) {
  if (item_id == "open") {
    show_main_window(shell);
  } else if (item_id == "autostart") {
    // The toggle follows the registration, not the mark the menu showed.
    auto& registrar = shell.autostart();
    // A failed query is treated like "off" and leads to enable.
    auto on = registrar.is_enabled();
    if (on && on.value()) {
      (void)registrar.disable();
    } else {
      (void)registrar.enable();
    }
    // Asked again after the change, so that if enable or disable failed the mark shows the state
    // that really holds. The tray may be gone, hence the null check.
    bool now = registrar.is_enabled().value_or(false);
    if (auto* tray = shell.find_tray(kTrayId)) (void)tray->set_checked("autostart", now);
  } else if (item_id == "reload") {
    reload_main_window(shell);
  } else if (item_id == "quit") {
    quit_program(shell);
  }
}

}  // namespace qv
