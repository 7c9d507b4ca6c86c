// The compiled-in configuration: identity, server hosts, shipped pages, icon.
// Built once at start-up, then only read (from any thread).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/image.h"

namespace qv {

struct ServerHosts {
  std::string primary;
  std::string secondary;
};

// Which of the two servers a page address belongs to: 0 the primary, 1 the
// secondary (https at the default port, as the access rules take them); none for
// any other page.
std::optional<std::size_t> server_of(const ServerHosts& hosts, std::string_view url);

struct SemanticVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
  std::string pre_release;
  std::string build;

  static std::optional<SemanticVersion> parse(std::string_view text);
  std::string to_string() const;
};

struct AppSettings {
  std::string product_name;
  SemanticVersion version;
  std::string identifier;
  std::string description;
  std::string author;
  std::string package_name;
  ServerHosts hosts;
  std::vector<shell::Image> default_icons;  // one picture at several sizes
};

// The one configuration of the process; the first call builds it.
const AppSettings& settings();

// Pure builder, for tests: the identity and hosts without loading the icon.
AppSettings make_settings(ServerHosts hosts, bool load_icon);

}  // namespace qv
