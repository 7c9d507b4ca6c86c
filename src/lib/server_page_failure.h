// A server's page that fails to load in the main window sends it back to the
// connection page, which is told by name which servers failed in its attempt so
// far ("?failed=primary,secondary") and tries only the others in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_settings.h"

namespace qv {

// The connection page to load once `failed` did not load while `shown` was the
// page shown, or none when `failed` is no page of the two servers.
std::optional<std::string> connection_page_after_failure(const ServerHosts& hosts,
                                                         std::string_view failed,
                                                         std::string_view shown);

}  // namespace qv
