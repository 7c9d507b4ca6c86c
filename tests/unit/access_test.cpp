/*
 * Checks which commands a page may call, judged by the window's label and the page's address. JSON
 * rule files and two server hosts go into AccessTable::resolve, and the resulting table is asked
 * through admits and is_application_page with parsed addresses. Tests of the real policy use the
 * embedded rules and the configured hosts, while tests of single features and faults build small
 * rules in place with made-up hosts. Glob matching and the refusal texts are checked directly,
 * without a table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>
#include <vector>

#include "config.h"
#include "lib/resources.h"
#include "shell/access.h"
#include "shell/page_address.h"

namespace qv::shell {
namespace {

const std::string kPrimary = QORVA_PRIMARY_HOST;
const std::string kSecondary = QORVA_SECONDARY_HOST;
// Objects in one file are initialised in order of definition, so this must stay below the two
// strings it reads.
const HostValues kHosts{kPrimary, kSecondary};

// Loads the rule files embedded in the program and pairs each with its name, which resolve
// failures are expected to quote.
std::vector<AccessSource> shipped_rules() {
  std::vector<AccessSource> sources;
  for (const char* name : {"permissions.json", "main-window.json", "toast-window.json"}) {
    auto bytes = qv::resources::find(std::string("access/") + name);
    if (!bytes) {
      // ASSERT macros return without a value, so they cannot stand in this function; ADD_FAILURE
      // records the failure and lets the remaining files load.
      ADD_FAILURE() << "rules file not embedded: " << name;
      continue;
    }
    sources.push_back({name, std::string(bytes->begin(), bytes->end())});
  }
  return sources;
}

// A failed resolve is reported here and an empty table returned, so callers get a table to ask
// without reading the value of a failed result.
AccessTable shipped_table() {
  auto table = AccessTable::resolve(shipped_rules(), kHosts);
  if (!table) {
    ADD_FAILURE() << table.error();
    return AccessTable{};
  }
  return table.value();
}

// The parse result goes on unchecked: an address that does not parse reaches admits as no address,
// which must be refused.
bool admitted(const AccessTable& table, const std::string& command, const std::string& label,
              const std::string& url) {
  return table.admits(command, label, parse_page_address(url));
}

std::string upper(std::string text) {
  // std::toupper is undefined for negative values other than EOF, hence the unsigned char
  // parameter; a plain char may be signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Pins down which commands the shipped rules give to the main window on three pages and to a toast
// window on its own. Refusals are listed too, so widening a rule fails as surely as narrowing it.
TEST(Access, ResolvedTableOfTheShippedRules) {
  const AccessTable table = shipped_table();
  const std::string main_local = "qorva://localhost/index.html";
  const std::string main_primary = "https://" + kPrimary + "/chat?id=7#top";
  const std::string main_secondary = "https://" + kSecondary + "/";
  const std::string toast_local = "qorva://localhost/toast.html";

  struct Row {
    std::string command;
    bool local, primary, secondary, toast;
  };
  const std::vector<Row> rows = {
      {"qv_alert", true, true, true, false},
      {"qv_app_info", true, true, true, false},
      {"qv_notify", true, true, true, false},
      {"qv_open_external", true, true, true, false},
      {"qv_set_autostart", true, true, true, false},
      {"qv_unread", true, true, true, false},
      {"qv_toast_click", false, false, false, true},
      {"qv_toast_close", false, false, false, true},
      // Facility commands are not page commands, even from the server hosts.
      {"notification|notify", false, false, false, false},
      {"autostart|enable", false, false, false, false},
      {"autostart|is_enabled", false, false, false, false},
      {"opener|open_url", false, false, false, false},
      // Names are compared byte for byte.
      {"QV_UNREAD", false, false, false, false},
      {"Qv_alert", false, false, false, false},
      {"qv_unread ", false, false, false, false},
      {" qv_unread", false, false, false, false},
      {"qv_unrea", false, false, false, false},
      {"qv_toast_click ", false, false, false, false},
      {"", false, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("command \"" + row.command + "\"");
    EXPECT_EQ(admitted(table, row.command, "main", main_local), row.local);
    EXPECT_EQ(admitted(table, row.command, "main", main_primary), row.primary);
    EXPECT_EQ(admitted(table, row.command, "main", main_secondary), row.secondary);
    EXPECT_EQ(admitted(table, row.command, "toast-1", toast_local), row.toast);
  }

  // The rows only cover chosen names, so the complete list of commands is compared too. Vector
  // equality includes order: a command added to the shipped rules needs a place here in the order
  // that entries() yields.
  std::vector<std::string> keys;
  for (const auto& [command, entries] : table.entries()) keys.push_back(command);
  EXPECT_EQ(keys, (std::vector<std::string>{"qv_alert", "qv_app_info", "qv_notify",
                                            "qv_open_external", "qv_set_autostart",
                                            "qv_toast_click", "qv_toast_close", "qv_unread"}));
}

// One command has an entry per context, expected in the order local page, primary host, secondary
// host.
TEST(Access, MainWindowContextsKeepTheirOrder) {
  const AccessTable table = shipped_table();
  auto found = table.entries().find("qv_unread");
  // Has to stop the test here, since found->second is undefined at the end iterator; the size
  // check below guards the indexing in the same way.
  ASSERT_NE(found, table.entries().end());
  const std::vector<AccessEntry>& entries = found->second;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].window_pattern, "main");
  EXPECT_TRUE(entries[0].context.local);
  EXPECT_FALSE(entries[1].context.local);
  EXPECT_EQ(entries[1].context.scheme, "https");
  EXPECT_EQ(entries[1].context.host, kPrimary);
  EXPECT_EQ(entries[2].context.host, kSecondary);
}

TEST(Access, SourceOrderDoesNotMatter) {
  std::vector<AccessSource> reversed = shipped_rules();
  std::reverse(reversed.begin(), reversed.end());
  auto table = AccessTable::resolve(reversed, kHosts);
  ASSERT_TRUE(table) << table.error();
  EXPECT_TRUE(admitted(table.value(), "qv_unread", "main", "https://" + kPrimary + "/"));
  EXPECT_TRUE(admitted(table.value(), "qv_toast_close", "toast-9", "qorva://localhost/toast.html"));
}

TEST(Access, CallerWindowsAndAddresses) {
  const AccessTable table = shipped_table();
  const std::string local = "qorva://localhost/index.html";
  const std::string primary = "https://" + kPrimary + "/";
  struct Case {
    std::string label;
    std::string url;
    std::string command;
    bool admitted;
  };
  // Labels are matched whole and by case, so "main2" and "Main" are refused, while "toast-" is
  // admitted with nothing after the hyphen. Addresses are judged by their parsed parts: what
  // stands before an @ is user information, so a server name there followed by evil.example as the
  // host is refused. Port 443 equals no port for https, whereas 80 and 8443 do not. Scheme and
  // host ignore case.
  const std::vector<Case> cases = {
      // Window labels.
      {"toast-", "qorva://localhost/toast.html", "qv_toast_click", true},
      {"toast-12", "qorva://localhost/toast.html", "qv_toast_close", true},
      {"toast-", "qorva://localhost/toast.html", "qv_alert", false},
      {"toast", "qorva://localhost/toast.html", "qv_toast_click", false},
      {"xtoast-1", "qorva://localhost/toast.html", "qv_toast_click", false},
      {"main", "qorva://localhost/toast.html", "qv_toast_click", false},
      {"main", primary, "qv_toast_click", false},
      {"toast-1", primary, "qv_toast_click", false},
      {"toast-1", primary, "qv_alert", false},
      {"Main", local, "qv_app_info", false},
      {"main ", local, "qv_app_info", false},
      {"main2", local, "qv_app_info", false},
      {"", local, "qv_app_info", false},
      // The connection page may call what the web application may.
      {"main", local, "qv_app_info", true},
      {"main", local, "qv_set_autostart", true},
      {"main", "qorva://LOCALHOST/index.html", "qv_app_info", true},
      {"main", "qorva://localhost/", "qv_app_info", true},
      {"main", "qorva://elsewhere/index.html", "qv_app_info", false},
      {"main", "file:///index.html", "qv_app_info", false},
      {"main", "about:blank", "qv_app_info", false},
      // Server addresses: any path, query and fragment; only https on the default port.
      {"main", "https://" + kPrimary, "qv_unread", true},
      {"main", "https://" + kPrimary + "/a/b?c=d#e#f", "qv_unread", true},
      {"main", "https://" + kPrimary + "/%00?q=%00", "qv_unread", true},
      {"main", "https://" + kPrimary + ":443/", "qv_unread", true},
      {"main", "https://" + kSecondary + ":443/x", "qv_notify", true},
      {"main", "HTTPS://" + kPrimary + "/", "qv_unread", true},
      {"main", "https://" + upper(kPrimary) + "/", "qv_unread", true},
      {"main", "https://user@" + kPrimary + "/", "qv_unread", true},
      {"main", "https://user:secret@" + kSecondary + "/", "qv_unread", true},
      {"main", "http://" + kPrimary + "/", "qv_unread", false},
      {"main", "http://" + kSecondary + ":443/", "qv_unread", false},
      {"main", "wss://" + kPrimary + "/", "qv_unread", false},
      {"main", "https://" + kPrimary + ":8443/", "qv_unread", false},
      {"main", "https://" + kPrimary + ":80/", "qv_unread", false},
      {"main", "https://" + kPrimary + "./", "qv_unread", false},
      {"main", "https://www." + kPrimary + "/", "qv_unread", false},
      {"main", "https://evil" + kPrimary + "/", "qv_unread", false},
      {"main", "https://" + kPrimary + ".evil.example/", "qv_unread", false},
      {"main", "https://" + kPrimary + "@evil.example/", "qv_unread", false},
      {"main", "https://other.example/", "qv_alert", false},
      {"main", "https://localhost/index.html", "qv_app_info", false},
      // Addresses that do not parse.
      {"main", "not an address", "qv_app_info", false},
      {"main", "", "qv_app_info", false},
      {"main", "//" + kPrimary + "/", "qv_unread", false},
      {"main", "https://" + kPrimary + ":99999/", "qv_unread", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(admitted(table, c.command, c.label, c.url), c.admitted)
        << c.command << " from window \"" << c.label << "\" at " << c.url;
  }
  // This command is admitted for main on the local page, so the missing address alone causes the
  // refusal.
  EXPECT_FALSE(table.admits("qv_app_info", "main", std::nullopt));
}

// A star stands for any run of characters, also an empty one; question marks and brackets are
// plain characters, so "t?st" does not match "test".
TEST(Access, GlobMatchesWholeLabel) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // "a*b*c" takes "abbbc" with an empty first run and "bb" as the second; "a*c" refuses "abcbd"
  // because "bd" is left over after the c and a match has to reach the end.
  const Case cases[] = {
      {"main", "main", true},      {"main", "main2", false},       {"main", "mai", false},
      {"main", "", false},         {"toast-*", "toast-", true},    {"toast-*", "toast-17", true},
      {"toast-*", "toast", false}, {"toast-*", "xtoast-1", false}, {"*", "", true},
      {"*", "anything", true},     {"a*b*c", "abbbc", true},       {"a*b*c", "axbyc", true},
      {"a*b*c", "acb", false},     {"a*c", "abcbd", false},        {"*-1", "toast-1", true},
      {"t?st", "test", false},     {"t?st", "t?st", true},         {"t[e]st", "test", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches)
        << "\"" << c.pattern << "\" against \"" << c.text << "\"";
  }
}

TEST(Access, FailureTexts) {
  // These texts are compared whole, unlike the resolve failures below, so any change of wording
  // shows here.
  EXPECT_EQ(refused_text("qv_alert"), "Command qv_alert not allowed by ACL");
  EXPECT_EQ(not_found_text("qv_nothing"), "Command qv_nothing not found");
}

// A permission with no commands is valid and grants nothing; the other one supplies the identifier
// that grant_with refers to.
const AccessSource kPermissions{"perms.json",
                                R"({"permissions": [
                                      {"identifier": "shell:default", "commands": []},
                                      {"identifier": "allow-qv-unread", "commands": ["qv_unread"]}]})"};

// Builds one grant for main. Both arguments are pasted in as raw JSON: contexts must be a full
// list, and extra must start with a comma because it follows the permissions member. The name
// grant.json is what failures are expected to quote.
AccessSource grant_with(const std::string& contexts, const std::string& extra = "") {
  return {"grant.json", R"({"grant": {"identifier": "g", "windows": ["main"], "contexts": )" +
                            contexts + R"(, "permissions": ["allow-qv-unread"])" + extra + "}}"};
}

TEST(Access, AcceptsCommentsAndPlaceholders) {
  // A "comment" member is allowed both at the top and inside the grant, although other unknown
  // members are refused.
  const AccessSource grant{"g.json", R"({"comment": "x", "grant": {"comment": "y",
      "identifier": "g", "windows": ["main"], "permissions": ["shell:default", "allow-qv-unread"],
      "contexts": [{"remote": "https://{secondary}/*"}]}})"};
  auto table = AccessTable::resolve({kPermissions, grant}, {"p.example", "s.example"});
  ASSERT_TRUE(table) << table.error();
  // Only {secondary} is listed, which becomes s.example; p.example is configured but not listed,
  // and the local page has no context either.
  EXPECT_TRUE(admitted(table.value(), "qv_unread", "main", "https://s.example/"));
  EXPECT_FALSE(admitted(table.value(), "qv_unread", "main", "https://p.example/"));
  EXPECT_FALSE(admitted(table.value(), "qv_unread", "main", "qorva://localhost/"));
}

// is_application_page takes no command: the page must belong to a configured server, and the rules
// must give that server to the window. Being admitted is not enough, as the local page shows.
TEST(Access, ApplicationPagesAreTheServersPagesTheRulesGiveTheWindow) {
  const AccessTable table = shipped_table();
  struct Case {
    std::string label;
    std::string url;
    bool application_page;
  };
  const std::vector<Case> cases = {
      {"main", "https://" + kPrimary + "/chat?id=7#top", true},
      {"main", "https://" + kSecondary + ":443/", true},
      // The connection page may call commands, but it is the program's own page.
      {"main", "qorva://localhost/index.html", false},
      {"main", "https://other.example/", false},
      {"main", "http://" + kPrimary + "/", false},
      {"main", "https://" + kPrimary + ":8443/", false},
      {"main", "https://www." + kPrimary + "/", false},
      {"toast-1", "https://" + kPrimary + "/", false},
      {"toast-1", "qorva://localhost/toast.html", false},
      {"main2", "https://" + kPrimary + "/", false},
      {"main", "not an address", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.is_application_page(c.label, parse_page_address(c.url)), c.application_page)
        << "window \"" << c.label << "\" at " << c.url;
  }

  // Rules that give a window another site, or only one of the servers, make neither
  // that site nor the other server the web application's.
  auto narrow = AccessTable::resolve(
      {kPermissions,
       grant_with(
           R"([{"remote": "https://{secondary}/*"}, {"remote": "https://other.example/*"}])")},
      {"p.example", "s.example"});
  ASSERT_TRUE(narrow) << narrow.error();
  EXPECT_TRUE(narrow.value().is_application_page("main", parse_page_address("https://s.example/")));
  // The rules list other.example, so its commands are admitted, but it is no configured host and
  // so no application page; p.example is the reverse, configured but absent from this grant.
  EXPECT_TRUE(
      narrow.value().admits("qv_unread", "main", parse_page_address("https://other.example/")));
  EXPECT_FALSE(
      narrow.value().is_application_page("main", parse_page_address("https://other.example/")));
  EXPECT_FALSE(
      narrow.value().is_application_page("main", parse_page_address("https://p.example/")));
}

// Each case gives resolve sources with one fault and looks for pieces of the failure text, such as
// the file's name and the JSON member's path. A fault must fail the whole resolve, not drop a
// rule.
TEST(Access, ResolveFailuresNameTheFileAndTheFault) {
  struct Case {
    std::string description;
    std::vector<AccessSource> sources;
    HostValues hosts;
    std::vector<std::string> expected;  // pieces of the failure text
  };
  const HostValues hosts{"p.example", "s.example"};
  const std::string local = R"([{"local": true}])";
  const std::vector<Case> cases = {
      {"no sources", {}, hosts, {"no hay ningún archivo de reglas"}},
      {"malformed JSON",
       {kPermissions, {"broken.json", "{\"grant\": {\n  \"identifier\": }"}},
       hosts,
       {"broken.json", "JSON mal formado", "línea 2"}},
      {"number out of range",
       {kPermissions, {"big.json", "{\"grant\": {\n  \"identifier\": 1e400}}"}},
       hosts,
       {"big.json", "JSON mal formado (línea 2, columna 21)"}},
      {"not an object", {kPermissions, {"list.json", "[]"}}, hosts, {"list.json", "objeto JSON"}},
      {"neither permissions nor grant",
       {kPermissions, {"empty.json", "{}"}},
       hosts,
       {"empty.json", R"(o "permissions" o "grant")"}},
      {"unknown top member",
       {kPermissions, {"extra.json", R"({"grants": {}})"}},
       hosts,
       {"extra.json", R"(miembro desconocido "grants")"}},
      {"unknown grant member",
       {kPermissions, grant_with(local, R"(, "window": "main")")},
       hosts,
       {"grant.json", R"(miembro desconocido "grant.window")"}},
      {"missing windows",
       {kPermissions, {"g.json", R"({"grant": {"identifier": "g", "contexts": [{"local": true}],
                                    "permissions": []}})"}},
       hosts,
       {"g.json", R"(falta el miembro "grant.windows")"}},
      {"windows not a list",
       {kPermissions, {"g.json", R"({"grant": {"identifier": "g", "windows": "main",
                                    "contexts": [{"local": true}], "permissions": []}})"}},
       hosts,
       {"g.json", R"("grant.windows" debe ser una lista de textos)"}},
      {"empty windows",
       {kPermissions, {"g.json", R"({"grant": {"identifier": "g", "windows": [],
                                    "contexts": [{"local": true}], "permissions": []}})"}},
       hosts,
       {"g.json", R"("grant.windows" no puede estar vacía)"}},
      {"empty contexts", {kPermissions, grant_with("[]")}, hosts, {"grant.json", "grant.contexts"}},
      {"unknown permission",
       {kPermissions, {"g.json", R"({"grant": {"identifier": "g", "windows": ["main"],
           "contexts": [{"local": true}], "permissions": ["allow-qv-nothing"]}})"}},
       hosts,
       {"g.json", R"(permiso desconocido "allow-qv-nothing")"}},
      {"permission without commands",
       {{"p.json", R"({"permissions": [{"identifier": "allow-x"}]})"}},
       hosts,
       {"p.json", R"(falta el miembro "permissions[0].commands")"}},
      {"permission commands not texts",
       {{"p.json", R"({"permissions": [{"identifier": "allow-x", "commands": [1]}]})"}},
       hosts,
       {"p.json", "permissions[0].commands[0]"}},
      {"permission defined twice",
       {kPermissions,
        {"again.json", R"({"permissions": [{"identifier": "allow-qv-unread", "commands": []}]})"}},
       hosts,
       {"again.json", R"(permiso repetido "allow-qv-unread")", "perms.json"}},
      {"grant defined twice",
       {kPermissions, grant_with(local), {"other.json", grant_with(local).json}},
       hosts,
       {"other.json", R"(concesión repetida "g")"}},
      {"local false",
       {kPermissions, grant_with(R"([{"local": false}])")},
       hosts,
       {"grant.json", R"("grant.contexts[0].local" debe ser true)"}},
      {"local and remote",
       {kPermissions, grant_with(R"([{"local": true, "remote": "https://{primary}/*"}])")},
       hosts,
       {"grant.json", "grant.contexts[0]"}},
      {"unknown context member",
       {kPermissions, grant_with(R"([{"remote": "https://{primary}/*", "port": 8443}])")},
       hosts,
       {"grant.json", R"(miembro desconocido "grant.contexts[0].port")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    auto table = AccessTable::resolve(c.sources, c.hosts);
    // error() is read only after this check; a set that resolves ends the whole test, later cases
    // included.
    ASSERT_FALSE(table);
    for (const std::string& piece : c.expected) {
      EXPECT_NE(table.error().find(piece), std::string::npos)
          << "\"" << piece << "\" not in: " << table.error();
    }
  }
}

TEST(Access, RemotePatternsMustBeHttpsHostAnyPath) {
  const HostValues hosts{"p.example", "s.example"};
  const std::vector<std::string> patterns = {
      "http://{primary}/*",       "https://{primary}/app/*",
      "https://{primary}/",       "https://{primary}",
      "https://{primary}:8443/*", "https://*.{primary}/*",
      "https://user@{primary}/*", "https://{tertiary}/*",
      "https://P.EXAMPLE/*",      "https:///*",
  };
  for (const std::string& pattern : patterns) {
    SCOPED_TRACE(pattern);
    // The pattern is pasted into a JSON string unescaped, so it must not contain quotes or
    // backslashes.
    auto table = AccessTable::resolve(
        {kPermissions, grant_with(R"([{"remote": ")" + pattern + R"("}])")}, hosts);
    ASSERT_FALSE(table);
    // Both the file and the reason are checked, so that a failure for another cause does not pass.
    EXPECT_NE(table.error().find("grant.json"), std::string::npos) << table.error();
    EXPECT_NE(table.error().find("patrón remoto no admitido"), std::string::npos) << table.error();
  }
  // The shipped rules with no server host configured cannot resolve either.
  auto table = AccessTable::resolve(shipped_rules(), HostValues{});
  // The same sources resolve with kHosts, so the absent hosts alone must make this fail; resolve
  // may not fall back to a table without the servers.
  ASSERT_FALSE(table);
  EXPECT_NE(table.error().find("main-window.json"), std::string::npos) << table.error();
}

}  // namespace
}  // namespace qv::shell
