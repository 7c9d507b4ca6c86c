// Command access control: grants over window labels and page contexts, resolved
// once into a table from command name to the (window pattern, context) pairs
// that may call it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/page_address.h"
#include "shell/result.h"

namespace qv::shell {

// The command whose rules say which pages may hand links to the user's browser.
inline constexpr const char* kOpenLinksCommand = "qv_open_external";

// One source file of rules, as compiled in from access/ (JSON text).
struct AccessSource {
  std::string name;  // file name, for failure texts
  std::string json;
};

// "{primary}" and "{secondary}" in remote patterns are replaced by these.
struct HostValues {
  std::string primary;
  std::string secondary;
};

struct PageContext {
  bool local = false;
  // For remote contexts: the pattern parts. Only "https", a host and the
  // default port are supported; the path is any path.
  std::string scheme;
  std::string host;
};

struct AccessEntry {
  std::string window_pattern;  // glob over the whole label: '*' matches any run
  PageContext context;
};

class AccessTable {
 public:
  // Parses every source (permissions and grants) and resolves the table.
  static Result<AccessTable> resolve(const std::vector<AccessSource>& sources,
                                     const HostValues& hosts);

  // page: the calling top-level document's address, none when it could not be parsed.
  bool admits(std::string_view command, std::string_view window_label,
              const std::optional<PageAddress>& page) const;

  // Whether the page is one of the web application's own in that window: a page of
  // the primary or secondary server that the rules give the window.
  bool is_application_page(std::string_view window_label,
                           const std::optional<PageAddress>& page) const;

  const std::map<std::string, std::vector<AccessEntry>, std::less<>>& entries() const {
    return table_;
  }

 private:
  std::map<std::string, std::vector<AccessEntry>, std::less<>> table_;
  HostValues hosts_;
};

bool glob_matches(std::string_view pattern, std::string_view text);

// "Command <name> not allowed by ACL" / "Command <name> not found".
std::string refused_text(std::string_view command);
std::string not_found_text(std::string_view command);

}  // namespace qv::shell
