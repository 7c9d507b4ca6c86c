// A window of the GTK shell: a GtkWindow holding a WebKitGTK view, the command
// bridge's relay in its pages, and the window's events told to the shell.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/page_address.h"
#include "shell/window.h"

namespace qv::shell::gtk {

// The script world of the shell's own relay and message handler.
inline constexpr const char* kShellWorldName = "qorva-shell";

class GtkShell;

class WebWindow final : public Window {
 public:
  WebWindow(GtkShell& shell, const WindowOptions& options);
  ~WebWindow() override;

  const std::string& label() const override { return label_; }
  Result<void> show() override;
  Result<void> hide() override;
  Result<void> unminimize() override;
  Result<void> minimize() override;
  Result<void> focus() override;
  Result<void> close() override;
  Result<void> destroy() override;
  Result<void> request_attention() override;
  Result<bool> is_visible() override;
  Result<bool> is_focused() override;
  Result<bool> is_minimized() override;
  Result<bool> is_maximized() override;
  Result<bool> is_decorated() override;
  Result<bool> is_fullscreen() override;
  Result<Rect> inner_size() override;
  Result<Rect> outer_position() override;
  Result<void> set_outer_position(std::int64_t x, std::int64_t y) override;
  Result<void> set_inner_size(std::int64_t width, std::int64_t height) override;
  Result<void> set_maximized(bool maximized) override;
  Result<void> set_decorated(bool decorated) override;
  Result<void> set_fullscreen(bool fullscreen) override;
  double scale_factor() override;
  std::string url() override;
  Result<void> evaluate_script(const std::string& script, ScriptDone done = {}) override;
  double zoom() override;
  Result<void> set_zoom(double level) override;

  // Starts loading the start page, right away or once the window is first mapped.
  void load(const std::string& url);

  // Runs body as an async function in the page (or in the named script world) and
  // hands back its value as JSON.
  void call_async_function(const std::string& body, ScriptDone done, const char* world = nullptr);

  // The top-level document's address, parsed once per address.
  const std::optional<PageAddress>& page_address();

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static void on_map(GtkWidget*, gpointer self);
  static gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_unmap(GtkWidget*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self);
  static gboolean on_load_failed_tls(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags,
                                     gpointer self);
  static void on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                                gpointer self);
  // The work of the handlers above that may throw, which they run guarded.
  static gboolean configured(gpointer self);
  static void load_finished(gpointer self);
  static void script_message(JSCValue*, WebKitScriptMessageReply*, gpointer self);

  // One event of the window, told in this order to the window-state store, to the
  // test observer as `observed` (when it has a name for it) and to the program's
  // hook. Returns whether the hook keeps the window open (CloseRequested).
  bool emit(WindowEventKind kind, const char* observed = nullptr);
  // What only the test observer hears of.
  void observe(const char* kind);

  GtkShell& shell_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  bool minimized_ = false;
  bool maximized_ = false;
  bool fullscreen_ = false;
  bool maximize_on_map_ = false;
  bool hidden_maximized_ = false;
  bool hidden_fullscreen_ = false;
  bool destroyed_ = false;
  int last_x_ = 0, last_y_ = 0, last_w_ = 0, last_h_ = 0;
  bool have_geometry_ = false;
  std::optional<std::pair<int, int>> hidden_at_;  // logical position when hidden
  std::string parsed_url_;
  std::string pending_url_;  // the start page, until the window is first mapped
  bool mapped_once_ = false;
  bool first_load_done_ = false;
  bool load_failed_ = false;  // the load about to finish failed
  std::vector<std::pair<std::string, ScriptDone>> early_scripts_;  // until the first load
  std::optional<PageAddress> parsed_address_;
};

}  // namespace qv::shell::gtk
