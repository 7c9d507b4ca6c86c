// Page addresses through the backend's URL parser, checked against the shipped
// access rules: what parses is normalised as the check expects it, and a page is
// admitted only as a local page or a server's page on the default port.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "check.h"
#include "shell/access.h"
#include "shell/page_address.h"

namespace {

namespace shell = qv::shell;

// These two names go into the rules and into the expected hosts below, so an admitted server page
// is compared with the same values the table was resolved with.
const shell::HostValues kHosts{"app.qorva.example", "backup.qorva.example"};

// Reads and resolves the rules on the first call and keeps them for the rest of the process, so
// later inputs need no file access and the returned reference stays valid.
const shell::AccessTable& shipped() {
  static const shell::AccessTable table = [] {
    std::vector<shell::AccessSource> sources;
    for (const char* name : {"permissions.json", "main-window.json", "toast-window.json"}) {
      std::ifstream in(std::string(QV_ACCESS_DIR) + "/" + name, std::ios::binary);
      QV_CHECK(in.good());
      sources.push_back({name, std::string(std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>())});
    }
    auto resolved = shell::AccessTable::resolve(sources, kHosts);
    QV_CHECK(resolved.ok());
    return resolved.value();
  }();
  return table;
}

// Looks at A to Z alone: bytes outside ASCII pass, and so does an empty text, which is why the
// scheme is also checked for not being empty.
bool lower_ascii(const std::string& text) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') return false;
  }
  return true;
}

std::string upper_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const shell::AccessTable& table = shipped();
  FuzzedDataProvider input(data, size);
  const std::vector<std::string> labels = {"main", "toast-1", "toast-", "other", ""};
  // The label has to be taken before the URL, which uses up whatever bytes are left.
  const std::string label =
      input.ConsumeBool() ? labels[input.ConsumeIntegralInRange<std::size_t>(0, labels.size() - 1)]
                          : input.ConsumeRandomLengthString(16);
  const std::string url = input.ConsumeRemainingBytesAsString();

  const std::optional<shell::PageAddress> page = shell::parse_page_address(url);
  if (url.find('\0') != std::string::npos) QV_CHECK(!page);
  if (!page) {
    // An address that does not parse must open no command, whatever the label.
    for (const auto& [command, entries] : table.entries()) {
      QV_CHECK(!table.admits(command, label, page));
    }
    return 0;
  }
  QV_CHECK(!page->scheme.empty() && lower_ascii(page->scheme));
  QV_CHECK(lower_ascii(page->host));
  QV_CHECK(page->port >= -1 && page->port <= 65535);
  // The default port is expected as -1, which the server test below relies on: an https address
  // must not come out with 443, nor an http one with 80.
  QV_CHECK(!(page->scheme == "https" && page->port == 443));
  QV_CHECK(!(page->scheme == "http" && page->port == 80));

  for (const auto& [command, entries] : table.entries()) {
    if (!table.admits(command, label, page)) continue;
    const bool server = page->scheme == "https" && page->port == -1 &&
                        (page->host == kHosts.primary || page->host == kHosts.secondary);
    QV_CHECK(page->is_local() || server);
    // Letter case in the scheme and host is the parser's to undo.
    const std::string shouted = upper_ascii(url);
    // The whole URL is upper-cased, path included, so only scheme and host are compared; a shouted
    // form that does not parse is passed over.
    if (auto upper = shell::parse_page_address(shouted)) {
      QV_CHECK(upper->scheme == page->scheme && upper->host == page->host);
    }
  }
  return 0;
}
