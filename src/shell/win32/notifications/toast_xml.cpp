#include "shell/win32/notifications/toast_xml.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/utf16le.h"

// No Windows header: the Linux unit tests build this file too.
namespace qv::shell::win32 {
namespace {

// XML 1.0 has no way to write C0 controls other than tab, line feed and carriage
// return, nor U+FFFE and U+FFFF, not even as character references. The system's
// parser would refuse the whole document and the notification would be lost, so
// each of them shows as U+FFFD instead. (Surrogates come only in pairs here: the
// UTF-8 reader refuses encoded ones.)
bool xml_can_hold(std::uint16_t unit) {
  if (unit < 0x20) return unit == 0x09 || unit == 0x0A || unit == 0x0D;
  return unit != 0xFFFE && unit != 0xFFFF;
}

// The text as character data: only '&' and '<' must be escaped there, and '>' is,
// so that no "]]>" forms. Quotes need nothing outside attribute values.
std::optional<std::wstring> text_node(const std::string& utf8) {
  std::optional<std::vector<std::uint8_t>> le = to_utf16le_z(utf8);
  if (!le) return std::nullopt;
  const std::size_t units = le->size() / 2 - 1;  // not the terminating zero
  std::wstring out;
  out.reserve(units);
  for (std::size_t k = 0; k < units; ++k) {
    const auto unit = static_cast<std::uint16_t>((*le)[2 * k] | ((*le)[2 * k + 1] << 8));
    if (unit == u'&') {
      out += L"&amp;";
    } else if (unit == u'<') {
      out += L"&lt;";
    } else if (unit == u'>') {
      out += L"&gt;";
    } else if (!xml_can_hold(unit)) {
      out += static_cast<wchar_t>(0xFFFD);
    } else {
      out += static_cast<wchar_t>(unit);
    }
  }
  return out;
}

}  // namespace

Result<std::wstring> toast_xml(const std::string& title, const std::string& body) {
  std::optional<std::wstring> title_node = text_node(title);
  if (!title_node) return fail("título del aviso no válido (UTF-8)");
  std::optional<std::wstring> body_node = text_node(body);
  if (!body_node) return fail("texto del aviso no válido (UTF-8)");
  return L"<toast><visual><binding template=\"ToastGeneric\"><text>" + *title_node +
         L"</text><text>" + *body_node + L"</text></binding></visual></toast>";
}

}  // namespace qv::shell::win32
