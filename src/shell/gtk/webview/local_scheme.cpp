/*
 * Serves the pages of the local scheme from memory. The context calls back for each request; the
 * address is parsed, its path is looked up through the LocalPages function, and the bytes go back
 * as a stream with status 200. That function is moved to the heap once, shared by all requests and
 * deleted by the registration's destroy notify.
 */
#include "shell/gtk/webview/local_scheme.h"

#include <memory>
#include <string>

#include "shell/guarded.h"
#include "shell/page_address.h"

namespace qv::shell::gtk {
namespace {

void fail_request(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const LocalPages& pages = *static_cast<LocalPages*>(data);
  auto address = parse_page_address(webkit_uri_scheme_request_get_uri(request));
  // Tests the parse result first, since an address that did not parse has no is_local to ask.
  if (!address || !address->is_local()) {
    fail_request(request, "dirección local desconocida");
    return;
  }
  auto page = pages(address->path);
  if (!page) {
    fail_request(request, "página no encontrada");
    return;
  }
  // The bytes move into a heap string that the GBytes borrows without copying. The stream may be
  // read after this function returns, so the string is deleted only with the last reference to the
  // GBytes.
  auto* body = new std::string(std::move(page->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* input = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(input, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, page->content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These drop only the references taken here; the request and the stream keep their own for as
  // long as they need them.
  g_object_unref(response);
  g_object_unref(input);
  g_bytes_unref(bytes);
}

// Every request is finished: one left open would keep its page loading.
void serve(WebKitURISchemeRequest* request, gpointer data) {
  // An unknown address or page also counts as answered, because answer() has already finished it
  // with an error; finishing it again below would be a second reply.
  bool answered = guarded("local_scheme: página local", false, [&] {
    answer(request, data);
    return true;
  });
  if (!answered) fail_request(request, "página no disponible");
}

}  // namespace

void register_local_scheme(WebKitWebContext* context, LocalPages pages) {
  // Passed on as a C string, so kLocalScheme must stay null-terminated.
  const char* scheme = kLocalScheme.data();
  webkit_web_context_register_uri_scheme(context, scheme, serve, new LocalPages(std::move(pages)),
                                         [](gpointer p) { delete static_cast<LocalPages*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Local: pages of other origins can neither load nor frame it. Secure: local
  // storage and secure-context features work on it.
  webkit_security_manager_register_uri_scheme_as_local(security, scheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
}

}  // namespace qv::shell::gtk
