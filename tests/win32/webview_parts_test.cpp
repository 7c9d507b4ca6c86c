// The pure pieces of the web-view windows: the handler template, the environment's
// options object, the browser arguments, the document script, the local origin's
// answers and the policies' rules.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "shell/page_address.h"
#include "shell/scripts.h"
#include "shell/win32/os/co_string.h"
#include "shell/win32/os/com_handler.h"
#include "shell/win32/webview/document_script.h"
#include "shell/win32/webview/environment_options.h"
#include "shell/win32/webview/key_names.h"
#include "shell/win32/webview/local_scheme.h"
#include "shell/win32/webview/page_rules.h"
#include "shell/win32/webview/test_certificate.h"

namespace qv::shell::win32 {
namespace {

using namespace webview;

// Follows one handler from creation to destruction. The shared pointer captured by the lambda acts
// as the probe: its use count tells whether the lambda, and so the handler that owns it, is still
// alive.
TEST(ComHandler, InvokesItsLambdaAnswersForItsInterfaceAndFreesItselfOnTheLastRelease) {
  auto kept = std::make_shared<int>(0);
  HRESULT seen = S_OK;
  std::wstring text;
  auto handler = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
      "prueba", [kept, &seen, &text](HRESULT hr, LPCWSTR result) {
        seen = hr;
        text = result;
      });
  // One reference here and one in the handler's lambda; a higher count would mean that making the
  // handler left a stray copy behind.
  EXPECT_EQ(kept.use_count(), 2);
  // The E_ABORT is an argument that reports how the operation ended. The lambda returns nothing,
  // so Invoke itself answers S_OK.
  EXPECT_EQ(handler->Invoke(E_ABORT, L"42"), S_OK);
  EXPECT_EQ(seen, E_ABORT);
  EXPECT_EQ(text, L"42");

  void* out = nullptr;
  EXPECT_EQ(handler->QueryInterface(iid_of<ICoreWebView2ExecuteScriptCompletedHandler>(), &out),
            S_OK);
  EXPECT_EQ(out, handler.get());
  // A successful QueryInterface adds a reference. Without this Release, and the one after the next
  // query, reset() below would not drop the last one and the final count would stay at 2.
  static_cast<IUnknown*>(out)->Release();
  EXPECT_EQ(handler->QueryInterface(IID_IUnknown, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
  // out still holds the pointer from the query before, so the null check that follows shows that a
  // refused query clears it.
  EXPECT_EQ(handler->QueryInterface(iid_of<ICoreWebView2NavigationCompletedEventHandler>(), &out),
            E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(handler->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  // Gives up the last reference, which must destroy the lambda and its captured copy at once.
  handler.reset();
  EXPECT_EQ(kept.use_count(), 1);
}

// A C++ exception must not cross a COM call, so it comes back as E_FAIL. A lambda that returns an
// HRESULT has that value passed on unchanged.
TEST(ComHandler, WhatTheLambdaThrowsOrReturnsIsTheCallsResult) {
  auto throws = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      "prueba", [](HRESULT, LPCWSTR) { throw std::runtime_error("roto"); });
  EXPECT_EQ(throws->Invoke(S_OK, L"id"), E_FAIL);
  auto answers = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      "prueba", [](HRESULT, LPCWSTR) -> HRESULT { return E_NOTIMPL; });
  EXPECT_EQ(answers->Invoke(S_OK, L"id"), E_NOTIMPL);
}

// Reads the options back through the COM interfaces that the runtime would use, not through the
// settings they were made from.
TEST(EnvironmentOptions, GiveTheRuntimeTheLanguageTheArgumentsAndTheLocalScheme) {
  EnvironmentSettings settings;
  settings.browser_arguments = L"--proxy-server=http://127.0.0.1:9";
  settings.schemes = {L"qorva"};
  auto options = make_environment_options(settings);
  ASSERT_TRUE(options);

  // Reused for each text getter. By COM convention the caller owns the returned string, so each
  // one goes through take_co_string before the next call overwrites the pointer.
  LPWSTR text = nullptr;
  // The settings above name no language, so "es" is the default that the options object brings
  // itself.
  ASSERT_EQ(options->get_Language(&text), S_OK);
  EXPECT_EQ(take_co_string(text), L"es");
  ASSERT_EQ(options->get_AdditionalBrowserArguments(&text), S_OK);
  EXPECT_EQ(take_co_string(text), L"--proxy-server=http://127.0.0.1:9");
  ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&text), S_OK);
  EXPECT_EQ(take_co_string(text), L"");
  ASSERT_EQ(options->put_Language(L"es-ES"), S_OK);
  ASSERT_EQ(options->get_Language(&text), S_OK);
  EXPECT_EQ(take_co_string(text), L"es-ES");
  // Starts as TRUE so that a getter that writes nothing would fail the check.
  BOOL sso = TRUE;
  ASSERT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&sso), S_OK);
  EXPECT_FALSE(sso);

  // The runtime finds the scheme list on the same object, by its numbered interface.
  auto schemes = query<ICoreWebView2EnvironmentOptions4>(options.get());
  ASSERT_TRUE(schemes);
  // COM's identity rule: asking any interface of one object for IUnknown must give the same
  // pointer. Equal pointers therefore prove that both interfaces belong to a single object.
  Com<IUnknown> a, b;
  ASSERT_EQ(options->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(a.put())), S_OK);
  ASSERT_EQ(schemes->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(b.put())), S_OK);
  EXPECT_EQ(a.get(), b.get());
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** list = nullptr;
  ASSERT_EQ(schemes->GetCustomSchemeRegistrations(&count, &list), S_OK);
  ASSERT_EQ(count, 1u);
  // The caller receives both the array and the reference inside it, so the pointer is taken out
  // before the array's memory is freed.
  Com<ICoreWebView2CustomSchemeRegistration> scheme =
      Com<ICoreWebView2CustomSchemeRegistration>::take(list[0]);
  CoTaskMemFree(list);
  ASSERT_EQ(scheme->get_SchemeName(&text), S_OK);
  EXPECT_EQ(take_co_string(text), L"qorva");
  // Both start as FALSE, so the checks pass only if the getters wrote to them.
  BOOL secure = FALSE, authority = FALSE;
  scheme->get_TreatAsSecure(&secure);
  scheme->get_HasAuthorityComponent(&authority);
  EXPECT_TRUE(secure);
  EXPECT_TRUE(authority);
  // No other origin may reach it.
  UINT32 origins = 7;
  LPWSTR* allowed = nullptr;
  ASSERT_EQ(scheme->GetAllowedOrigins(&origins, &allowed), S_OK);
  // The count began at 7, so a zero here was written by the call.
  EXPECT_EQ(origins, 0u);
  LPCWSTR other[] = {L"https://example.org"};
  EXPECT_NE(scheme->SetAllowedOrigins(1, other), S_OK);

  // An interface that has nothing to do with options must be refused.
  void* out = nullptr;
  EXPECT_EQ(options->QueryInterface(iid_of<ICoreWebView2Settings>(), &out), E_NOINTERFACE);
}

TEST(EnvironmentOptions, BrowserArgumentsForTheTestProxy) {
  struct Case {
    std::optional<std::string_view> proxy;
    bool ok;
    std::wstring arguments;
  };
  // An unset proxy and an empty one both succeed with no arguments. A space would start a second
  // browser argument, and a quote or a line break could upset how the line is split, so those
  // addresses are refused as a whole instead of being escaped.
  const Case cases[] = {
      {std::nullopt, true, L""},
      {"", true, L""},
      {"http://127.0.0.1:8080", true, L"--proxy-server=http://127.0.0.1:8080"},
      {"http://127.0.0.1:8080 --no-sandbox", false, L""},
      {"http://127.0.0.1:80\"80", false, L""},
      {"http://127.0.0.1:8080\n", false, L""},
  };
  for (const auto& c : cases) {
    auto got = browser_arguments(c.proxy);
    // Asserted first because value() is read next; value_or gives the unset case a readable label
    // in the failure message.
    ASSERT_EQ(static_cast<bool>(got), c.ok) << std::string(c.proxy.value_or("(ninguno)"));
    if (c.ok) {
      EXPECT_EQ(got.value(), c.arguments);
    }
  }
}

TEST(DocumentScript, IsInertOutsideTheTopFrameAndKeepsItsPartsInOrder) {
  std::string script =
      document_script("/*api*/", "/*relay*/ const MAX = __QV_MAX_CALL_TEXT_BYTES__;",
                      "/*page*/ // ends in a line comment");
  // rfind with position 0 can match only at the start, so this means "begins with". The frame
  // check has to precede all the parts, and its return is legal because a function wraps them.
  ASSERT_EQ(script.rfind("(function () {\nif (window !== window.top) return;\n", 0), 0u);
  auto api = script.find("/*api*/");
  auto relay = script.find("/*relay*/");
  auto page = script.find("/*page*/");
  ASSERT_NE(api, std::string::npos);
  EXPECT_LT(api, relay);
  // A missing page part would yield npos, which is larger than any position and would pass here;
  // the search for its line comment below covers that case.
  EXPECT_LT(relay, page);
  EXPECT_EQ(script.find("__QV_MAX_CALL_TEXT_BYTES__"), std::string::npos);
  // The placeholder becomes a plain number, 4 * 1024 * 1024 = 4194304.
  EXPECT_NE(script.find("const MAX = 4194304;"), std::string::npos);
  // The page script's closing comment does not swallow the wrapper's end.
  EXPECT_NE(script.find("// ends in a line comment\n"), std::string::npos);
  // The last six characters, line feed included, close the wrapper and call it.
  EXPECT_EQ(script.substr(script.size() - 6), "})();\n");
}

TEST(DocumentScript, ShipsThePageInterfaceAndThisEnginesRelay) {
  EXPECT_NE(scripts::text("shell/page_api.js").find("__QV_SHELL__"), std::string::npos);
  std::string relay = scripts::text("shell/relay.js");
  EXPECT_NE(relay.find("chrome.webview"), std::string::npos);
  // The escapes make this look for a backslash and an n as written in the script's source, not for
  // a real line break.
  EXPECT_NE(relay.find("location.href + \"\\n\" + detail"), std::string::npos);
}

TEST(LocalScheme, ServesShippedPagesWithTheirTypeAndNothingElse) {
  // Stands in for the shipped pages. The second entry has a line break in its type, which would
  // smuggle an extra header into the answer if it were copied as it is.
  LocalPages pages = [](std::string_view path) -> std::optional<ServedPage> {
    if (path == "/index.html") return ServedPage{"<p>hola</p>", "text/html; charset=utf-8"};
    if (path == "/bad") return ServedPage{"x", "text/html\r\nSet-Cookie: a=b"};
    return std::nullopt;
  };
  struct Case {
    const char* url;
    // Empty means no answer at all, for an address outside the local origin; a missing page within
    // it gets a 404 instead.
    std::optional<int> status;
    std::wstring type;
  };
  // The address with a query finds the same page, so the lookup receives the bare path. The page
  // with the broken type is still served, but as application/octet-stream.
  const Case cases[] = {
      {"qorva://localhost/index.html", 200, L"Content-Type: text/html; charset=utf-8\r\n"},
      {"qorva://localhost/index.html?failed=primary", 200,
       L"Content-Type: text/html; charset=utf-8\r\n"},
      {"qorva://localhost/missing.png", 404, L"Content-Type: text/plain; charset=utf-8\r\n"},
      {"qorva://localhost/bad", 200, L"Content-Type: application/octet-stream\r\n"},
      {"qorva://elsewhere/index.html", std::nullopt, L""},
      {"https://localhost/index.html", std::nullopt, L""},
      {"not an address", std::nullopt, L""},
  };
  for (const auto& c : cases) {
    auto got = local_response(pages, c.url);
    ASSERT_EQ(got.has_value(), c.status.has_value()) << c.url;
    if (!got) continue;
    EXPECT_EQ(got->status, *c.status) << c.url;
    // Compares just the beginning, which leaves room for further headers after the type.
    EXPECT_EQ(got->headers.rfind(c.type, 0), 0u) << c.url;
  }
  EXPECT_EQ(local_response(pages, "qorva://localhost/index.html")->body, "<p>hola</p>");
}

TEST(PageRules, FilesAreRefusedAndOnlyWebAndMailLinksGoOutside) {
  struct Case {
    const char* url;
    bool file;
    bool outside;
  };
  // The two answers are separate: a script address or a local page is neither a file nor something
  // to open outside. The upper-case entries show that the scheme is matched without regard to
  // case.
  const Case cases[] = {
      {"file:///C:/Users/x/a.pdf", true, false},
      {"FILE:///etc/passwd", true, false},
      {"https://example.org/", false, true},
      {"HTTP://example.org/", false, true},
      {"mailto:ana@example.org", false, true},
      {"javascript:alert(1)", false, false},
      {"qorva://localhost/index.html", false, false},
      {"ftp://example.org/", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_file_address(c.url), c.file) << c.url;
    EXPECT_EQ(opens_outside(c.url), c.outside) << c.url;
  }
}

// The menu rule works on command names and the permission rule on the kind of request. A kind with
// no question yields an empty optional.
TEST(PageRules, MenusLoseWhatLeadsAwayAndOnlyDevicesAreAskedFor) {
  EXPECT_TRUE(leads_away(L"openLinkInNewWindow"));
  EXPECT_TRUE(leads_away(L"saveLinkAs"));
  EXPECT_TRUE(leads_away(L"inspectElement"));
  EXPECT_FALSE(leads_away(L"copy"));
  EXPECT_FALSE(leads_away(L"paste"));
  EXPECT_FALSE(leads_away(L"spellCheck"));

  EXPECT_EQ(permission_question(COREWEBVIEW2_PERMISSION_KIND_CAMERA)->what, "usar la cámara");
  EXPECT_EQ(permission_question(COREWEBVIEW2_PERMISSION_KIND_MICROPHONE)->key, "microphone");
  EXPECT_EQ(permission_question(COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION)->what,
            "conocer tu ubicación");
  for (auto refused :
       {COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ,
        COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION}) {
    EXPECT_FALSE(permission_question(refused).has_value()) << refused;
  }
}

TEST(KeyNames, KeysReadAsTheProgramsShortcutsNameThem) {
  // A typed value of 0 stands for a key that produces no character, such as a function key.
  struct Case {
    unsigned vk;
    wchar_t typed;
    KeyModifiers mods;
    const char* described;  // nullptr: no keystroke
  };
  // The keypad's zero and the main row's zero must give the same name, as must the two plus keys,
  // so one shortcut covers both. Letters come out in lower case even with Shift held.
  const Case cases[] = {
      {'Q', L'Q', {true, false, false, false}, "ctrl+q"},
      {'W', L'W', {true, true, false, false}, "ctrl+shift+w"},
      {VK_F5, 0, {}, "F5"},
      {VK_F12, 0, {false, false, true, false}, "alt+F12"},
      {VK_ADD, L'+', {true, false, false, false}, "ctrl++"},
      {VK_SUBTRACT, L'-', {true, false, false, false}, "ctrl+-"},
      {VK_NUMPAD0, L'0', {true, false, false, false}, "ctrl+0"},
      {'0', L'0', {true, false, false, false}, "ctrl+0"},
      // The layout's own key for "+" (beside the Enter key on a Spanish keyboard).
      {VK_OEM_PLUS, L'+', {true, false, false, false}, "ctrl++"},
      {VK_OEM_MINUS, L'-', {true, false, false, false}, "ctrl+-"},
      {VK_CONTROL, 0, {true, false, false, false}, nullptr},
      {VK_SHIFT, 0, {false, true, false, false}, nullptr},
  };
  for (const auto& c : cases) {
    auto key = keystroke_of(c.vk, c.typed, c.mods);
    // A modifier pressed alone is not a keystroke yet, so no name is expected.
    if (c.described == nullptr) {
      EXPECT_FALSE(key.has_value()) << c.vk;
      continue;
    }
    ASSERT_TRUE(key.has_value()) << c.described;
    EXPECT_EQ(describe(*key), c.described);
  }
}

TEST(TestCertificate, OneCertificateReadsTheSameWhateverItsLineBreaks) {
  // Has text ahead of the first block, a body split over two lines and a second certificate; just
  // the first body counts, joined as "MIIBqzCC".
  const std::string file =
      "Bag Attributes\n-----BEGIN CERTIFICATE-----\nMIIB\nqzCC\n-----END CERTIFICATE-----\n"
      "-----BEGIN CERTIFICATE-----\nOTHER\n-----END CERTIFICATE-----\n";
  // The same certificate with CRLF line ends and its body on one line.
  const std::string engine =
      "-----BEGIN CERTIFICATE-----\r\nMIIBqzCC\r\n-----END CERTIFICATE-----\r\n";
  EXPECT_EQ(pem_certificate_body(file), "MIIBqzCC");
  EXPECT_EQ(pem_certificate_body(engine), pem_certificate_body(file));
  // A block without its end marker yields an empty body, not the part read so far.
  EXPECT_EQ(pem_certificate_body("-----BEGIN CERTIFICATE-----\nMIIB"), "");
  EXPECT_EQ(pem_certificate_body("no PEM at all"), "");
  // Bodies that differ in their last letter must stay different, so the normalising does not hide
  // a real mismatch.
  EXPECT_NE(
      pem_certificate_body(engine),
      pem_certificate_body("-----BEGIN CERTIFICATE-----\nMIIBqzCD\n-----END CERTIFICATE-----"));
}

}  // namespace
}  // namespace qv::shell::win32
