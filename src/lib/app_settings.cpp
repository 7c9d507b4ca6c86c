#include "app_settings.h"

#include <cctype>
#include <charconv>

#include "config.h"
#include "resources.h"
#include "shell/page_address.h"
#include "shell/program_icon.h"

namespace qv {
namespace {

// Takes plain decimal digits that fill the whole text: "0" and "10" pass, while "01", "1x", an
// empty text and a number too large for unsigned fail. out may already be written when the result
// is false, as with "1x".
bool parse_number(std::string_view text, unsigned& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Empty leaves windows without a default icon.
std::vector<shell::Image> load_icons() {
  return shell::program_icons(resources::under("icons/sizes/"));
}

}  // namespace

// The build is cut off first because it may hold a dash, then the pre-release because it may hold
// dots. "1.2.3-rc.1+7" gives build "7", pre-release "rc.1" and the numbers 1, 2, 3.
std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  SemanticVersion v;
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (v.build.empty()) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(text.substr(dash + 1));
    if (v.pre_release.empty()) return std::nullopt;
    text = text.substr(0, dash);
  }
  auto first = text.find('.');
  auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  if (!parse_number(text.substr(0, first), v.major) ||
      !parse_number(text.substr(first + 1, second - first - 1), v.minor) ||
      !parse_number(text.substr(second + 1), v.patch)) {
    return std::nullopt;
  }
  return v;
}

std::string SemanticVersion::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) out += "-" + pre_release;
  if (!build.empty()) out += "+" + build;
  return out;
}

// Only the configured hosts are folded to lower case here; the address's host is compared as
// parse_page_address returns it.
std::optional<std::size_t> server_of(const ServerHosts& hosts, std::string_view url) {
  auto address = shell::parse_page_address(url);
  if (!address || address->scheme != "https" || address->port != -1) return std::nullopt;
  auto lower = [](std::string text) {
    // tolower is undefined for negative values, which a plain char above 0x7F can have, hence the
    // cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  if (address->host == lower(hosts.primary)) return 0;
  if (address->host == lower(hosts.secondary)) return 1;
  return std::nullopt;
}

AppSettings make_settings(ServerHosts hosts, bool with_icon) {
  AppSettings s;
  s.product_name = QORVA_PRODUCT_NAME;
  // A version that does not parse is a build error, caught by the unit tests.
  s.version = SemanticVersion::parse(QORVA_VERSION).value_or(SemanticVersion{});
  s.identifier = QORVA_IDENTIFIER;
  s.description = QORVA_DESCRIPTION;
  s.author = QORVA_AUTHOR;
  s.package_name = QORVA_PACKAGE_NAME;
  s.hosts = std::move(hosts);
  if (with_icon) s.default_icons = load_icons();
  return s;
}

const AppSettings& settings() {
  // A local static is initialised once even when several threads make the first call together.
  static const AppSettings instance =
      make_settings(ServerHosts{QORVA_PRIMARY_HOST, QORVA_SECONDARY_HOST}, true);
  return instance;
}

}  // namespace qv
