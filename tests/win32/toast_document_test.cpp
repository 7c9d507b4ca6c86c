// The toast document read back by the system's XML parser (MSXML 6, as Wine has it),
// which refuses a whole document for one character XML cannot hold.
#include <windows.h>

#include <msxml2.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/win32/notifications/toast_xml.h"
#include "shell/win32/os/com.h"

namespace qv::shell::win32 {
namespace {

std::wstring take_bstr(BSTR text) {
  std::wstring out = text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring();
  SysFreeString(text);
  return out;
}

struct Parsed {
  std::wstring error;  // the parser's reason, empty when it took the document
  std::wstring template_name;
  std::vector<std::wstring> texts;
};

// What the parser makes of xml; nullopt when there is no parser to ask (Wine and
// Windows both have one).
std::optional<Parsed> parse(const std::wstring& xml) {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(L"Msxml2.DOMDocument.6.0", &clsid))) return std::nullopt;
  Com<IXMLDOMDocument> doc;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                              reinterpret_cast<void**>(doc.put())))) {
    return std::nullopt;
  }
  doc->put_async(VARIANT_FALSE);
  doc->put_preserveWhiteSpace(VARIANT_TRUE);
  Parsed out;
  BSTR source = SysAllocStringLen(xml.data(), static_cast<UINT>(xml.size()));
  VARIANT_BOOL loaded = VARIANT_FALSE;
  const HRESULT hr = doc->loadXML(source, &loaded);
  SysFreeString(source);
  if (FAILED(hr) || loaded != VARIANT_TRUE) {
    Com<IXMLDOMParseError> error;
    BSTR reason = nullptr;
    if (SUCCEEDED(doc->get_parseError(error.put())) && error) error->get_reason(&reason);
    out.error = take_bstr(reason);
    if (out.error.empty()) out.error = L"refused";
    return out;
  }
  Com<IXMLDOMNode> binding;
  BSTR path = SysAllocString(L"/toast/visual/binding");
  doc->selectSingleNode(path, binding.put());
  SysFreeString(path);
  if (binding) {
    Com<IXMLDOMElement> element;
    binding->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element.put()));
    VARIANT value;
    VariantInit(&value);
    BSTR name = SysAllocString(L"template");
    if (element && SUCCEEDED(element->getAttribute(name, &value)) && value.vt == VT_BSTR) {
      out.template_name.assign(value.bstrVal, SysStringLen(value.bstrVal));
    }
    SysFreeString(name);
    VariantClear(&value);
  }
  Com<IXMLDOMNodeList> texts;
  path = SysAllocString(L"/toast/visual/binding/text");
  doc->selectNodes(path, texts.put());
  SysFreeString(path);
  long count = 0;
  if (texts) texts->get_length(&count);
  for (long i = 0; i < count; ++i) {
    Com<IXMLDOMNode> node;
    BSTR text = nullptr;
    if (SUCCEEDED(texts->get_item(i, node.put())) && node) node->get_text(&text);
    out.texts.push_back(take_bstr(text));
  }
  return out;
}

TEST(ToastDocument, TheParserTakesItAndGivesBothTextsBack) {
  ComScope com;
  const std::string emoji = "\xF0\x9F\x98\x80";
  std::string emoji_title;
  for (int i = 0; i < 79; ++i) emoji_title += emoji;
  emoji_title += "\u2026";
  std::wstring wide_emoji_title;
  for (int i = 0; i < 79; ++i) wide_emoji_title += L"\U0001F600";
  wide_emoji_title += L"\u2026";
  struct Case {
    const char* what;
    std::string title;
    std::string body;
    std::wstring title_read;
    std::wstring body_read;
  } cases[] = {
      {"plain", "Ana", "Hola, ¿qué tal?", L"Ana", L"Hola, ¿qué tal?"},
      {"both empty", "", "", L"", L""},
      {"markup", "<b>Ana & Co</b>", "]]> &amp; </text><text>", L"<b>Ana & Co</b>",
       L"]]> &amp; </text><text>"},
      {"quotes and line breaks", "\"Ana\" 'Luis'", "uno\n\tdos", L"\"Ana\" 'Luis'", L"uno\n\tdos"},
      {"80 emoji", emoji_title, emoji + "x", wide_emoji_title, L"\U0001F600x"},
      {"controls and non-characters", std::string("a\0b\x01\x1F", 5), "\xEF\xBF\xBE\xEF\xBF\xBF",
       L"a\uFFFDb\uFFFD\uFFFD", L"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    auto xml = toast_xml(c.title, c.body);
    ASSERT_TRUE(xml) << c.what << ": " << xml.error();
    auto parsed = parse(xml.value());
    ASSERT_TRUE(parsed) << "no MSXML 6 parser";
    ASSERT_EQ(parsed->error, L"") << c.what;
    EXPECT_EQ(parsed->template_name, L"ToastGeneric") << c.what;
    ASSERT_EQ(parsed->texts.size(), 2u) << c.what;
    EXPECT_EQ(parsed->texts[0], c.title_read) << c.what;
    EXPECT_EQ(parsed->texts[1], c.body_read) << c.what;
  }
}

// What the replacement saves the notification from: the same parser refuses these.
TEST(ToastDocument, TheParserRefusesWhatXmlCannotHold) {
  ComScope com;
  const wchar_t* refused[] = {
      L"<toast><text>a\x01</text></toast>",
      L"<toast><text>a\xFFFF</text></toast>",
      L"<toast><text>a & b</text></toast>",
      L"<toast><text>a < b</text></toast>",
  };
  for (const wchar_t* xml : refused) {
    auto parsed = parse(xml);
    ASSERT_TRUE(parsed) << "no MSXML 6 parser";
    EXPECT_NE(parsed->error, L"") << "taken: " << testing::PrintToString(std::wstring(xml));
  }
}

}  // namespace
}  // namespace qv::shell::win32
