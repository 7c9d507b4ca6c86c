#include "shell/gtk/webview/drop_guard.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "shell/guarded.h"
#include "shell/page_address.h"
#include "shell/scripts.h"

namespace qv::shell::gtk {
namespace {

// What one drop may hand over: the files travel inside a script.
constexpr gsize kDropLimit = 32 * 1024 * 1024;

struct DropState {
  WebKitWebView* view;
  std::string world;
  std::function<bool()> takes_files;
  GdkDragContext* drag = nullptr;  // compared only: the drag the paths belong to
  std::vector<std::string> paths;
};

// The engine asks for the drag's data as it comes in; the files of a drag from
// another program are kept for its drop. A drag that starts in this program (a
// page's own, whose list the page wrote) names no files here.
void keep_paths(GdkDragContext* drag, GtkSelectionData* data, gpointer self) {
  auto* state = static_cast<DropState*>(self);
  gchar* target = gdk_atom_name(gtk_selection_data_get_target(data));
  bool uri_list = g_strcmp0(target, "text/uri-list") == 0;
  g_free(target);
  if (!uri_list) return;
  state->drag = drag;
  state->paths.clear();
  if (gtk_drag_get_source_widget(drag) != nullptr) return;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path != nullptr && g_file_test(path, G_FILE_TEST_IS_REGULAR))
      state->paths.emplace_back(path);
    g_free(path);
  }
  g_strfreev(uris);
}

void note_files(GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* data, guint, guint,
                gpointer self) {
  guarded("drop_guard: datos del arrastre", [&] { keep_paths(drag, data, self); });
}

// The dropped files, read whole; none when one cannot be read or they are too many bytes.
std::optional<nlohmann::json> read_files(const std::vector<std::string>& paths) {
  nlohmann::json files = nlohmann::json::array();
  gsize total = 0;
  for (const std::string& path : paths) {
    gchar* bytes = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path.c_str(), &bytes, &size, nullptr)) return std::nullopt;
    total += size;
    if (total > kDropLimit) {
      g_free(bytes);
      return std::nullopt;
    }
    gchar* type =
        g_content_type_guess(path.c_str(), reinterpret_cast<const guchar*>(bytes), size, nullptr);
    gchar* mime = type != nullptr ? g_content_type_get_mime_type(type) : nullptr;
    gchar* name = g_path_get_basename(path.c_str());
    gchar* data = g_base64_encode(reinterpret_cast<const guchar*>(bytes), size);
    files.push_back({{"name", name}, {"type", mime != nullptr ? mime : ""}, {"data", data}});
    g_free(data);
    g_free(name);
    g_free(mime);
    g_free(type);
    g_free(bytes);
  }
  return files;
}

// A drop of files from another program is this program's to deliver: the engine
// would hand the page an empty drop.
gboolean hand_files(GdkDragContext* drag, gint x, gint y, guint time, gpointer self) {
  auto* state = static_cast<DropState*>(self);
  if (drag != state->drag || state->paths.empty() || !state->takes_files()) return FALSE;
  auto files = read_files(state->paths);
  state->paths.clear();
  if (!files) return FALSE;
  gtk_drag_finish(drag, TRUE, FALSE, time);
  double zoom = webkit_web_view_get_zoom_level(state->view);
  if (zoom <= 0) zoom = 1;
  nlohmann::json drop = {{"x", x / zoom}, {"y", y / zoom}, {"files", std::move(*files)}};
  std::string text = drop.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "drop", "s", text.c_str());
  constexpr const char* kBody = "return window.__qvDeliverDrop(JSON.parse(drop));";
  webkit_web_view_call_async_javascript_function(
      state->view, kBody, -1, g_variant_dict_end(&arguments), state->world.c_str(), nullptr,
      nullptr, nullptr, nullptr);
  return TRUE;
}

// A drop that could not be handed over is the engine's, which gives pages no files.
gboolean deliver_files(GtkWidget*, GdkDragContext* drag, gint x, gint y, guint time,
                       gpointer self) {
  return guarded("drop_guard: soltar", FALSE, [&] { return hand_files(drag, x, y, time, self); });
}

}  // namespace

// No page of the web may take its window to a file, so a main-frame navigation to
// one can only come from a drop.
bool refuse_file_page(WebKitNavigationPolicyDecision* navigation) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri == nullptr || !is_file_address(uri)) return false;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(navigation));
  return true;
}

void guard_drops(WebKitUserContentManager* content, WebKitWebView* view, const char* world,
                 std::function<bool()> takes_files) {
  if (std::string source = scripts::text("shell/drop_guard.js"); !source.empty()) {
    WebKitUserScript* script = webkit_user_script_new_for_world(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  auto* state = new DropState{view, world, std::move(takes_files), nullptr, {}};
  g_signal_connect_data(
      view, "drag-data-received", G_CALLBACK(note_files), state,
      [](gpointer data, GClosure*) { delete static_cast<DropState*>(data); },
      static_cast<GConnectFlags>(0));
  g_signal_connect(view, "drag-drop", G_CALLBACK(deliver_files), state);
}

}  // namespace qv::shell::gtk
