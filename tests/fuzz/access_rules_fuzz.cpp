// The access rules over any rule files (the input split at NUL bytes, one file a
// piece): resolving gives the rules' own failure text or a table whose every entry
// admits the pages it names, the same table whatever the order of the files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "shell/access.h"
#include "utf8.h"

namespace {

using qv::fuzz::valid_utf8;
namespace shell = qv::shell;

const shell::HostValues kHosts{"app.qorva.example", "backup.qorva.example"};
// Input beyond the eighth piece is dropped, so one run resolves at most eight files.
constexpr std::size_t kMaxFiles = 8;

// Empty input still gives one empty file, and a NUL at the end adds an empty one: "a\0" becomes
// "a" and "". Each name carries the piece's position in the input, so a file keeps its name when
// the caller reverses the list.
std::vector<shell::AccessSource> split(std::string_view input) {
  std::vector<shell::AccessSource> sources;
  while (sources.size() < kMaxFiles) {
    const std::size_t end = input.find('\0');
    sources.push_back(
        {"regla-" + std::to_string(sources.size()) + ".json", std::string(input.substr(0, end))});
    // Must come before the prefix is removed: npos + 1 wraps to 0, which would remove nothing and
    // add the last piece again until the limit.
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return sources;
}

// A star may stand for no characters at all, so what is left is itself a label the pattern has to
// match: "toast-*" gives "toast-", and "*" gives the empty label.
std::string without_stars(const std::string& pattern) {
  std::string label = pattern;
  label.erase(std::remove(label.begin(), label.end(), '*'), label.end());
  return label;
}

// Lower case only, and no colon, slash or star, so a port, a path or a wildcard left in a host
// fails. The empty test goes first because front() and back() need a character.
bool plain_host(const std::string& host) {
  if (host.empty() || host.front() == '.' || host.front() == '-' || host.back() == '.' ||
      host.back() == '-') {
    return false;
  }
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
}

// One line of text per entry, sorted so that the order of entries within a command does not count.
// Duplicates stay, so two tables are equal only if they hold each entry equally often.
std::vector<std::string> described(const shell::AccessTable& table) {
  std::vector<std::string> out;
  for (const auto& [command, entries] : table.entries()) {
    for (const shell::AccessEntry& e : entries) {
      out.push_back(command + "\n" + e.window_pattern + "\n" + (e.context.local ? "local" : "") +
                    e.context.scheme + "://" + e.context.host);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

void check_table(const shell::AccessTable& table) {
  for (const auto& [command, entries] : table.entries()) {
    QV_CHECK(!command.empty());
    for (const shell::AccessEntry& entry : entries) {
      QV_CHECK(!entry.window_pattern.empty());
      const std::string label = without_stars(entry.window_pattern);
      QV_CHECK(shell::glob_matches(entry.window_pattern, label));
      // Without a page address even a matching command and label are refused.
      QV_CHECK(!table.admits(command, label, std::nullopt));
      shell::PageAddress page;
      if (entry.context.local) {
        QV_CHECK(entry.context.scheme.empty() && entry.context.host.empty());
        page = {std::string(shell::kLocalScheme), std::string(shell::kLocalHost), -1, "/"};
      } else {
        QV_CHECK(entry.context.scheme == "https" && plain_host(entry.context.host));
        page = {"https", entry.context.host, -1, "/"};
      }
      QV_CHECK(table.admits(command, label, page));
      // A port of its own makes a server's page another origin.
      if (!entry.context.local) {
        page.port = 8443;
        QV_CHECK(!table.admits(command, label, page));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<shell::AccessSource> sources =
      split(std::string_view(reinterpret_cast<const char*>(data), size));
  auto table = shell::AccessTable::resolve(sources, kHosts);

  std::reverse(sources.begin(), sources.end());
  auto reversed = shell::AccessTable::resolve(sources, kHosts);
  // Only success or failure has to agree between the two orders; the failure texts are not
  // compared.
  QV_CHECK(table.ok() == reversed.ok());
  if (!table) {
    QV_CHECK(table.error().starts_with("reglas de acceso "));
    QV_CHECK(valid_utf8(table.error()));
    return 0;
  }
  check_table(table.value());
  QV_CHECK(described(table.value()) == described(reversed.value()));
  return 0;
}
