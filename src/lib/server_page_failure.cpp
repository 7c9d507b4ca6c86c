#include "server_page_failure.h"

#include <algorithm>
#include <array>

#include "main_window.h"

namespace qv {
namespace {

// The connection page reads these names and nothing else: they map to its own
// two servers, so the address cannot point it anywhere.
constexpr std::array<std::string_view, 2> kServerNames = {"primary", "secondary"};
constexpr std::string_view kFailedKey = "?failed=";

// The servers a connection page address names as failed; none for other pages.
std::array<bool, 2> named_failed(std::string_view shown) {
  std::array<bool, 2> failed{};
  const std::string prefix = std::string(kStartPage) + std::string(kFailedKey);
  if (shown.substr(0, prefix.size()) != prefix) return failed;
  std::string_view list = shown.substr(prefix.size());
  list = list.substr(0, list.find_first_of("&#"));
  while (!list.empty()) {
    std::string_view name = list.substr(0, list.find(','));
    list.remove_prefix(std::min(list.size(), name.size() + 1));
    for (std::size_t i = 0; i < kServerNames.size(); ++i) {
      if (name == kServerNames[i]) failed[i] = true;
    }
  }
  return failed;
}

}  // namespace

std::optional<std::string> connection_page_after_failure(const ServerHosts& hosts,
                                                         std::string_view failed,
                                                         std::string_view shown) {
  auto server = server_of(hosts, failed);
  if (!server) return std::nullopt;
  // Shown the connection page, the failure belongs to the attempt it was making.
  std::array<bool, 2> all = named_failed(shown);
  all[*server] = true;
  std::string page = std::string(kStartPage) + std::string(kFailedKey);
  bool first = true;
  for (std::size_t i = 0; i < kServerNames.size(); ++i) {
    if (!all[i]) continue;
    if (!first) page += ',';
    page += kServerNames[i];
    first = false;
  }
  return page;
}

}  // namespace qv
