/*
 * Turns JSON rule texts into a lookup from command name to the window patterns and page contexts
 * that may call it, then answers queries against it. Each source passes through a Reader, which
 * checks its shape and keeps the first problem; the permissions and grants found collect in two
 * containers shared across sources. Only after the last source is read are grants joined to
 * permissions by name, so a grant may name a permission from a later source. The first failure
 * ends the resolving with an error and no table. Queries afterwards only read the table and refuse
 * by default.
 */
#include "shell/access.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

namespace qv::shell {
namespace {

using nlohmann::json;

// Used both when a remote context is built and when a page is compared with it, so the two sides
// cannot drift apart.
constexpr std::string_view kRemoteScheme = "https";

// Keyed by its identifier in the map that holds it; source is the file it came from, named when a
// later definition repeats that identifier.
struct Permission {
  std::string source;
  std::vector<std::string> commands;
};

// One grant as read, with hosts already substituted in its contexts but permissions still plain
// names. The identifier serves only to detect repeats; it does not reach the resolved table.
struct Grant {
  std::string source;
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<PageContext> contexts;
  std::vector<std::string> permissions;
};

std::string in_quotes(std::string_view text) {
  std::string out = "\"";
  out += text;
  out += '"';
  return out;
}

// Dotted path for failure texts: "grant" and "windows" give "grant.windows". At the top of a file
// the path is empty and the key stands alone, without a leading dot.
std::string member_path(std::string_view where, std::string_view key) {
  if (where.empty()) return std::string(key);
  std::string out(where);
  out += '.';
  out += key;
  return out;
}

// The index counts from zero, so the second context of a grant is shown as "grant.contexts[1]".
std::string element_path(std::string_view where, std::size_t index) {
  return std::string(where) + "[" + std::to_string(index) + "]";
}

// Host names as the build accepts them: bare lower-case DNS names. Anything
// else (ports, userinfo, wildcards, upper case) would never match a page host.
bool plain_host(std::string_view host) {
  // front() and back() below need at least one character, so the empty host has to leave here.
  if (host.empty()) return false;
  auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  // A dot or hyphen may stand inside the name but not at either end: "a-b" passes, "a-" and ".a"
  // do not.
  if (!alnum(host.front()) || !alnum(host.back())) return false;
  return std::all_of(host.begin(), host.end(),
                     [&](char c) { return alnum(c) || c == '.' || c == '-'; });
}

// One pass from left to right. Inserted host text is not scanned again, so a placeholder inside a
// host value stays as text. An unknown placeholder is copied unchanged, and its braces later make
// plain_host refuse it.
std::string substitute_hosts(std::string_view pattern, const HostValues& hosts) {
  constexpr std::string_view kPrimary = "{primary}";
  constexpr std::string_view kSecondary = "{secondary}";
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    std::string_view rest = pattern.substr(i);
    if (rest.starts_with(kPrimary)) {
      out += hosts.primary;
      i += kPrimary.size();
    } else if (rest.starts_with(kSecondary)) {
      out += hosts.secondary;
      i += kSecondary.size();
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

// Reads one rules file, keeping the first problem found.
class Reader {
 public:
  explicit Reader(std::string file) : file_(std::move(file)) {}

  // An empty text means no failure, so a problem must be reported with a non-empty text.
  bool failed() const { return !problem_.empty(); }
  Error error() const { return fail("reglas de acceso " + file_ + ": " + problem_); }
  const std::string& file() const { return file_; }

  // Later problems are dropped, which keeps the first and most specific cause. Returning false
  // lets a check report and fail in one statement.
  bool problem(std::string text) {
    if (problem_.empty()) problem_ = std::move(text);
    return false;
  }

  bool object(const json& value, std::string_view where) {
    if (value.is_object()) return true;
    return problem(where.empty() ? "el archivo debe ser un objeto JSON"
                                 : in_quotes(where) + " debe ser un objeto");
  }

  // Only the named members, plus a free-text "comment".
  bool known_members(const json& obj, std::string_view where,
                     std::initializer_list<std::string_view> allowed) {
    // Refusing unknown names turns a misspelt member into a start-up failure instead of a rule
    // silently ignored. "comment" is accepted in each object checked here, but must be a string.
    for (const auto& [key, value] : obj.items()) {
      if (key == "comment") {
        if (!value.is_string())
          return problem(in_quotes(member_path(where, key)) + " debe ser un texto");
        continue;
      }
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
        return problem("miembro desconocido " + in_quotes(member_path(where, key)));
      }
    }
    return true;
  }

  // The pointer refers into obj and holds only while that document lives. A null return means the
  // problem is already recorded, so callers just leave.
  const json* member(const json& obj, std::string_view where, std::string_view key) {
    auto it = obj.find(std::string(key));
    if (it == obj.end()) {
      problem("falta el miembro " + in_quotes(member_path(where, key)));
      return nullptr;
    }
    return &*it;
  }

  std::optional<std::string> text(const json& obj, std::string_view where, std::string_view key) {
    const json* value = member(obj, where, key);
    if (!value) return std::nullopt;
    if (!value->is_string() || value->get_ref<const std::string&>().empty()) {
      problem(in_quotes(member_path(where, key)) + " debe ser un texto no vacío");
      return std::nullopt;
    }
    return value->get<std::string>();
  }

  // An absent member is a failure even with may_be_empty; the flag only allows a list that is
  // present with no elements. Elements must be non-empty strings, and the first bad one is named
  // by its index.
  std::optional<std::vector<std::string>> texts(const json& obj, std::string_view where,
                                                std::string_view key, bool may_be_empty) {
    const json* value = member(obj, where, key);
    if (!value) return std::nullopt;
    const std::string path = member_path(where, key);
    if (!value->is_array()) {
      problem(in_quotes(path) + " debe ser una lista de textos");
      return std::nullopt;
    }
    if (value->empty() && !may_be_empty) {
      problem(in_quotes(path) + " no puede estar vacía");
      return std::nullopt;
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i < value->size(); ++i) {
      const json& item = (*value)[i];
      if (!item.is_string() || item.get_ref<const std::string&>().empty()) {
        problem(in_quotes(element_path(path, i)) + " debe ser un texto no vacío");
        return std::nullopt;
      }
      out.push_back(item.get<std::string>());
    }
    return out;
  }

 private:
  std::string file_;
  std::string problem_;
};

std::optional<PageContext> read_context(Reader& r, const json& value, std::string_view where,
                                        const HostValues& hosts) {
  if (!r.object(value, where) || !r.known_members(value, where, {"local", "remote"})) {
    return std::nullopt;
  }
  const bool has_local = value.contains("local");
  // Equal flags mean both members or neither; exactly one must be present.
  if (has_local == value.contains("remote")) {
    r.problem(in_quotes(where) + " debe tener o \"local\" o \"remote\"");
    return std::nullopt;
  }
  PageContext context;
  if (has_local) {
    // Indexing a const object requires the key to exist, which has_local guarantees.
    const json& local = value["local"];
    // false is refused rather than read as "not local": a context that is not local has to name
    // its remote pattern.
    if (!local.is_boolean() || !local.get<bool>()) {
      r.problem(in_quotes(member_path(where, "local")) + " debe ser true");
      return std::nullopt;
    }
    context.local = true;
    return context;
  }
  std::optional<std::string> pattern = r.text(value, where, "remote");
  if (!pattern) return std::nullopt;
  const std::string resolved = substitute_hosts(*pattern, hosts);
  constexpr std::string_view kPrefix = "https://";
  constexpr std::string_view kSuffix = "/*";
  std::string_view host = resolved;
  bool fits = host.starts_with(kPrefix) && host.ends_with(kSuffix) &&
              host.size() >= kPrefix.size() + kSuffix.size();
  if (fits) {
    host = host.substr(kPrefix.size(), host.size() - kPrefix.size() - kSuffix.size());
    fits = plain_host(host);
  }
  if (!fits) {
    std::string shown = in_quotes(*pattern);
    // The resolved form is added only when substitution changed something, so a bad configured
    // host can be told from a bad pattern.
    if (resolved != *pattern) shown += " (" + in_quotes(resolved) + ")";
    r.problem("patrón remoto no admitido " + shown + " en " +
              in_quotes(member_path(where, "remote")) + ": solo se admite https://<host>/*");
    return std::nullopt;
  }
  context.scheme = std::string(kRemoteScheme);
  context.host = std::string(host);
  return context;
}

// Adds to the map shared by the sources. A problem midway leaves earlier items in it, which does
// no harm because resolve then returns the error and drops the map.
void read_permissions(Reader& r, const json& list,
                      std::map<std::string, Permission, std::less<>>& permissions) {
  constexpr std::string_view where = "permissions";
  if (!list.is_array()) {
    r.problem("\"permissions\" debe ser una lista");
    return;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    const json& item = list[i];
    const std::string path = element_path(where, i);
    if (!r.object(item, path) || !r.known_members(item, path, {"identifier", "commands"})) return;
    std::optional<std::string> id = r.text(item, path, "identifier");
    if (!id) return;
    // An empty command list is allowed here: such a permission can be granted but adds no table
    // entries.
    std::optional<std::vector<std::string>> commands = r.texts(item, path, "commands", true);
    if (!commands) return;
    // try_emplace leaves an existing entry untouched, so it->second.source below names the file of
    // the first definition, which may be this same file. The identifier is copied as the key and
    // stays usable in the message.
    auto [it, fresh] = permissions.try_emplace(*id, Permission{r.file(), std::move(*commands)});
    if (!fresh) {
      r.problem("permiso repetido " + in_quotes(*id) + " (ya definido en " + it->second.source +
                ")");
      return;
    }
  }
}

// Windows, contexts and permissions must each be non-empty, since a grant lacking one would admit
// nothing. Permission names are not looked up here; resolve does that once the sources are read.
std::optional<Grant> read_grant(Reader& r, const json& value, const HostValues& hosts) {
  constexpr std::string_view where = "grant";
  if (!r.object(value, where) ||
      !r.known_members(value, where, {"identifier", "windows", "contexts", "permissions"})) {
    return std::nullopt;
  }
  Grant grant;
  grant.source = r.file();
  std::optional<std::string> id = r.text(value, where, "identifier");
  if (!id) return std::nullopt;
  grant.identifier = std::move(*id);
  std::optional<std::vector<std::string>> windows = r.texts(value, where, "windows", false);
  if (!windows) return std::nullopt;
  grant.windows = std::move(*windows);

  const json* contexts = r.member(value, where, "contexts");
  if (!contexts) return std::nullopt;
  const std::string contexts_path = member_path(where, "contexts");
  if (!contexts->is_array() || contexts->empty()) {
    r.problem(in_quotes(contexts_path) + " debe ser una lista no vacía");
    return std::nullopt;
  }
  for (std::size_t i = 0; i < contexts->size(); ++i) {
    std::optional<PageContext> context =
        read_context(r, (*contexts)[i], element_path(contexts_path, i), hosts);
    if (!context) return std::nullopt;
    grant.contexts.push_back(std::move(*context));
  }

  std::optional<std::vector<std::string>> permissions = r.texts(value, where, "permissions", false);
  if (!permissions) return std::nullopt;
  grant.permissions = std::move(*permissions);
  return grant;
}

// Where the text stops being JSON, as the parser's byte offset: found by a second
// pass that builds nothing, only when the first one failed.
class ErrorOffset final : public json::json_sax_t {
 public:
  std::size_t offset = 0;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  // Returning false ends the parse at the first error, so offset keeps that position. The other
  // events return true merely to let the parser go on.
  bool parse_error(std::size_t position, const std::string&, const json::exception&) override {
    offset = position;
    return false;
  }
};

void read_source(Reader& r, const AccessSource& source, const HostValues& hosts,
                 std::map<std::string, Permission, std::less<>>& permissions,
                 std::vector<Grant>& grants) {
  // Without exceptions: a number out of range (1e400) is malformed JSON like any
  // other, not an exception past start-up.
  const json root = json::parse(source.json, nullptr, false);
  if (root.is_discarded()) {
    ErrorOffset error;
    (void)json::sax_parse(source.json, &error);
    // Position as line and column: easier to find in the file than a byte offset.
    std::size_t line = 1, column = 0;
    // Bounded by the text's size, so an offset past the end cannot index outside it.
    const std::size_t end = std::min<std::size_t>(error.offset, source.json.size());
    for (std::size_t i = 0; i < end; ++i) {
      if (source.json[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    r.problem("JSON mal formado (línea " + std::to_string(line) + ", columna " +
              std::to_string(column) + ")");
    return;
  }
  if (!r.object(root, "") || !r.known_members(root, "", {"permissions", "grant"})) return;
  const bool has_permissions = root.contains("permissions");
  // Exactly one of the two, as with "local" and "remote"; a file holds either a list of
  // permissions or a single grant.
  if (has_permissions == root.contains("grant")) {
    r.problem("el archivo debe tener o \"permissions\" o \"grant\"");
    return;
  }
  if (has_permissions) {
    read_permissions(r, root["permissions"], permissions);
    return;
  }
  std::optional<Grant> grant = read_grant(r, root["grant"], hosts);
  if (!grant) return;
  // Identifiers must be unique across the sources, not just within one file. A linear search is
  // enough, as this runs only while resolving.
  for (const Grant& other : grants) {
    if (other.identifier == grant->identifier) {
      r.problem("concesión repetida " + in_quotes(grant->identifier) + " (ya definida en " +
                other.source + ")");
      return;
    }
  }
  grants.push_back(std::move(*grant));
}

}  // namespace

// Works in two stages: read the sources into permissions and grants, then expand the grants into
// entries. The order of sources affects only which problem is reported first and the order of
// entries, not what is admitted.
Result<AccessTable> AccessTable::resolve(const std::vector<AccessSource>& sources,
                                         const HostValues& hosts) {
  // Without any rules every call would be refused; a build that lost its rules
  // should stop at start-up instead.
  if (sources.empty()) return fail("reglas de acceso: no hay ningún archivo de reglas");

  std::map<std::string, Permission, std::less<>> permissions;
  std::vector<Grant> grants;
  for (const AccessSource& source : sources) {
    Reader reader(source.name);
    read_source(reader, source, hosts, permissions, grants);
    if (reader.failed()) return reader.error();
  }

  AccessTable table;
  // Kept for is_application_page, which compares a page's host with the two configured servers.
  table.hosts_ = hosts;
  for (const Grant& grant : grants) {
    for (const std::string& name : grant.permissions) {
      // An unknown name stops start-up; skipping it would leave commands refused with no hint why.
      auto permission = permissions.find(name);
      if (permission == permissions.end()) {
        return fail("reglas de acceso " + grant.source + ": permiso desconocido " +
                    in_quotes(name) + " en \"grant.permissions\"");
      }
      for (const std::string& command : permission->second.commands) {
        // One entry per window and context pair: 2 windows and 3 contexts add 6 entries for each
        // command. Grants sharing a command append to the same list, so they add up. A permission
        // that no grant names leaves no trace here.
        std::vector<AccessEntry>& entries = table.table_[command];
        for (const std::string& window : grant.windows) {
          for (const PageContext& context : grant.contexts) {
            entries.push_back(AccessEntry{window, context});
          }
        }
      }
    }
  }
  return table;
}

bool AccessTable::admits(std::string_view command, std::string_view window_label,
                         const std::optional<PageAddress>& page) const {
  // An address that could not be parsed matches nothing, not even a local context.
  if (!page) return false;
  // The map's transparent comparison accepts the string_view without building a string. A command
  // outside the table is refused just like one whose entries do not match.
  auto found = table_.find(command);
  if (found == table_.end()) return false;
  // One matching entry admits the call and there are no denying entries, so order does not matter.
  // Window and context must match within the same entry; a window from one and a page from another
  // do not combine.
  for (const AccessEntry& entry : found->second) {
    if (!glob_matches(entry.window_pattern, window_label)) continue;
    const PageContext& context = entry.context;
    // A local context ignores scheme and host. A remote one needs https, the exact host and port
    // -1; the page's path is not looked at.
    if (context.local) {
      if (page->is_local()) return true;
    } else if (page->scheme == kRemoteScheme && context.scheme == kRemoteScheme &&
               page->host == context.host && page->port == -1) {
      return true;
    }
  }
  return false;
}

bool AccessTable::is_application_page(std::string_view window_label,
                                      const std::optional<PageAddress>& page) const {
  // Local pages are excluded first, so below only remote contexts can make admits succeed.
  if (!page || page->is_local()) return false;
  if (page->host != hosts_.primary && page->host != hosts_.secondary) return false;
  // Being on a configured host is not enough: at least one command must be admitted for this
  // window and page. Which command it is does not matter, so the search stops at the first.
  for (const auto& [command, entries] : table_) {
    if (admits(command, window_label, page)) return true;
  }
  return false;
}

// Greedy matching that goes back only to the latest '*'. For "a*c" on "abcc", the star first takes
// nothing, then "b", then "bc", after which the final "c" matches. An empty pattern matches only
// an empty text.
bool glob_matches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // Remembers where the star stands and where its run begins, starting with an empty run.
      // Tested before the literal comparison, so '*' is a wildcard even when the text holds a '*'
      // there.
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Let the last '*' swallow one more character and retry from there.
      p = star + 1;
      // resume moves forward on each retry, so the loop ends even when no position fits.
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up here; a pattern with anything but stars left over does not match.
  return p == pattern.size();
}

std::string refused_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace qv::shell
