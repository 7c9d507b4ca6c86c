// The local origin's pages as the engine's web-resource requests get them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace qv::shell::win32 {

struct LocalResponse {
  int status = 200;
  std::wstring reason;
  std::wstring headers;  // "Name: value" lines joined by CR LF
  std::string body;
};

// The answer to a request for `url`: the shipped page with its content type, or
// 404 for a path with none; none for an address that is not on the local origin
// (the engine then goes on as it would without us).
std::optional<LocalResponse> local_response(const LocalPages& pages, std::string_view url);

}  // namespace qv::shell::win32
