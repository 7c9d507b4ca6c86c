/*
 * Looks a request path up in a fixed table by exact match and unpacks the stored Brotli copy anew
 * for each call. An unknown path, an absent resource and a failed unpacking all end as no page.
 */
#include "shipped_pages.h"

#include <string>

#include "resources.h"
#include "shell/codec.h"

namespace qv {
namespace {

struct PageEntry {
  std::string_view path;
  std::string_view content_type;
};

constexpr PageEntry kPages[] = {
    {"index.html", "text/html"},
    {"toast.html", "text/html"},
    {"logo.png", "image/png"},
};

}  // namespace

std::optional<shell::ServedPage> shipped_page(std::string_view path) {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  for (const auto& page : kPages) {
    if (page.path != path) continue;
    // "/" has become "index.html" by now, which is read from "pages/index.html.br".
    auto stored = resources::find("pages/" + std::string(page.path) + ".br");
    if (!stored) return std::nullopt;
    auto bytes = shell::brotli_decompress(*stored);
    if (!bytes) return std::nullopt;
    return shell::ServedPage{std::move(bytes.value()), std::string(page.content_type)};
  }
  return std::nullopt;
}

}  // namespace qv
