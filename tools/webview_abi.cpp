// Writes the C++ declarations of the system web view's COM interfaces from the facts
// file (abi-full.json): webview_abi.h with the interfaces, IIDs, enums and structs, and
// webview_abi_probe.h, which names every declaration for the slot test.
// usage: qv_webview_abi ABI.json OUT_DIR
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

struct Bad : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Windows and C++ types the facts use without describing them, as the declarations
// spell them. The headers the declarations include supply every one.
const std::set<std::string> kWindowsTypes = {
    "BOOL",  "BYTE",  "DWORD", "HANDLE",  "HCURSOR",  "HRESULT", "HWND",   "IDataObject",
    "INT",   "INT32", "INT64", "IStream", "IUnknown", "LPCWSTR", "LPWSTR", "PCWSTR",
    "POINT", "RECT",  "UINT",  "UINT32",  "UINT64",   "VARIANT", "double", "int"};
// Interfaces among them: passed only by pointer.
const std::set<std::string> kWindowsInterfaces = {"IDataObject", "IStream", "IUnknown"};
// Typedefs the facts describe that a Windows header already declares: checked
// against the facts instead of declared again.
const std::map<std::string, std::string> kTypedefHeaders = {
    {"EventRegistrationToken", "eventtoken.h"}};

enum class Kind { Interface, Opaque, Enum, Struct, Typedef, Windows };

struct Type {
  bool is_const = false;
  std::string base;
  int pointers = 0;

  std::string text() const {
    return (is_const ? "const " : "") + base + std::string(static_cast<std::size_t>(pointers), '*');
  }
};

struct Param {
  Type type;
  std::string name;
};

struct Method {
  std::string name;
  std::vector<Param> params;
};

struct Interface {
  std::string name;
  std::string iid;
  std::string base;
  std::size_t first_slot = 0;
  std::vector<Method> methods;
};

struct Field {
  std::string type;
  std::string name;
};

struct Facts {
  std::vector<Interface> interfaces;  // bases before what derives from them
  std::vector<std::string> opaque;
  std::map<std::string, std::vector<std::pair<std::string, long long>>> enums;
  std::map<std::string, std::vector<Field>> structs;
  struct Typedef {
    std::vector<Field> layout;
    std::size_t size = 0;
  };
  std::map<std::string, Typedef> typedefs;
  std::map<std::string, Kind> kinds;
};

const json& at(const json& j, const std::string& key, const std::string& where) {
  if (!j.is_object() || !j.contains(key)) throw Bad(where + ": missing \"" + key + "\"");
  return j.at(key);
}

std::string text_at(const json& j, const std::string& key, const std::string& where) {
  const json& v = at(j, key, where);
  if (!v.is_string()) throw Bad(where + ": \"" + key + "\" is not text");
  return v.get<std::string>();
}

bool is_identifier(const std::string& s) {
  static const std::regex id("[A-Za-z_][A-Za-z0-9_]*");
  return std::regex_match(s, id);
}

std::string identifier(const std::string& s, const std::string& where) {
  if (!is_identifier(s)) throw Bad(where + ": \"" + s + "\" is not an identifier");
  return s;
}

// "const LPCWSTR", "ICoreWebView2Settings **", "EventRegistrationToken".
Type parse_type(const std::string& text, const std::string& where) {
  static const std::regex shape(R"(\s*(const\s+)?([A-Za-z_][A-Za-z0-9_]*)\s*((\*\s*)*))");
  std::smatch m;
  if (!std::regex_match(text, m, shape)) throw Bad(where + ": cannot read type \"" + text + "\"");
  Type t;
  t.is_const = m[1].matched;
  t.base = m[2];
  for (char c : m[3].str()) t.pointers += c == '*';
  return t;
}

void add_kind(Facts& facts, const std::string& name, Kind kind) {
  if (!facts.kinds.emplace(name, kind).second) throw Bad("\"" + name + "\" is declared twice");
}

Facts read_facts(const json& doc) {
  Facts facts;
  for (const auto& name : kWindowsTypes) add_kind(facts, name, Kind::Windows);

  for (const auto& [name, members] : at(doc, "enums", "facts").items()) {
    identifier(name, "enum");
    auto& out = facts.enums[name];
    for (const auto& member : members) {
      if (!member.is_array() || member.size() != 2 || !member[0].is_string() ||
          !member[1].is_number_integer()) {
        throw Bad("enum " + name + ": a member is not [name, value]");
      }
      long long value = member[1].get<long long>();
      // MIDL v1_enum: 32 bits, signed or (a flag enum with every bit set) unsigned.
      if (value < INT32_MIN || value > UINT32_MAX)
        throw Bad("enum " + name + ": value out of range");
      std::string member_name = identifier(member[0].get<std::string>(), name);
      // Unscoped: the members share one scope with every other name.
      add_kind(facts, member_name, Kind::Enum);
      out.emplace_back(member_name, value);
    }
    bool negative = false, above_int32 = false;
    for (const auto& [member_name, value] : out) {
      negative = negative || value < 0;
      above_int32 = above_int32 || value > INT32_MAX;
    }
    if (negative && above_int32) throw Bad("enum " + name + ": values fit no 32-bit type");
    add_kind(facts, name, Kind::Enum);
  }

  auto read_fields = [&](const json& list, const std::string& where) {
    std::vector<Field> fields;
    for (const auto& f : list) {
      Field field{text_at(f, "type", where), identifier(text_at(f, "name", where), where)};
      if (!facts.kinds.contains(field.type))
        throw Bad(where + ": unknown field type " + field.type);
      fields.push_back(field);
    }
    return fields;
  };
  for (const auto& [name, fields] : at(doc, "structs", "facts").items()) {
    facts.structs[identifier(name, "struct")] = read_fields(fields, "struct " + name);
    add_kind(facts, name, Kind::Struct);
  }
  if (doc.contains("typedefs")) {
    for (const auto& [name, def] : doc.at("typedefs").items()) {
      Facts::Typedef t;
      t.layout = read_fields(at(def, "layout", name), "typedef " + name);
      const json& size = at(def, "size", name);
      if (!size.is_number_unsigned()) throw Bad("typedef " + name + ": size is not a number");
      t.size = size.get<std::size_t>();
      facts.typedefs[identifier(name, "typedef")] = t;
      add_kind(facts, name, Kind::Typedef);
    }
  }

  // Interfaces the facts leave out but methods pass along: opaque.
  if (doc.contains("left_out") && doc.at("left_out").contains("not_needed_per_brief")) {
    for (const auto& [name, users] : doc.at("left_out").at("not_needed_per_brief").items()) {
      (void)users;
      facts.opaque.push_back(identifier(name, "left-out interface"));
      add_kind(facts, name, Kind::Opaque);
    }
  }

  std::map<std::string, Interface> pending;
  std::vector<std::string> order;
  for (const auto& entry : at(doc, "interfaces", "facts")) {
    Interface i;
    i.name = identifier(text_at(entry, "name", "interface"), "interface");
    const std::string where = "interface " + i.name;
    i.iid = text_at(entry, "iid", where);
    static const std::regex guid(
        "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    if (!std::regex_match(i.iid, guid)) throw Bad(where + ": malformed IID " + i.iid);
    i.base = identifier(text_at(entry, "base", where), where);
    const json& first = at(entry, "first_slot", where);
    if (!first.is_number_unsigned()) throw Bad(where + ": first_slot is not a number");
    i.first_slot = first.get<std::size_t>();
    std::set<std::string> seen;
    for (const auto& m : at(entry, "methods", where)) {
      Method method;
      method.name = identifier(text_at(m, "name", where), where);
      if (!seen.insert(method.name).second) throw Bad(where + ": " + method.name + " twice");
      for (const auto& p : at(m, "params", where + "." + method.name)) {
        const std::string pwhere = where + "." + method.name;
        method.params.push_back({parse_type(text_at(p, "type", pwhere), pwhere),
                                 identifier(text_at(p, "name", pwhere), pwhere)});
      }
      i.methods.push_back(std::move(method));
    }
    add_kind(facts, i.name, Kind::Interface);
    order.push_back(i.name);
    pending.emplace(i.name, std::move(i));
  }

  // Bases first; a base's slots end where its derived interface's own begin.
  std::map<std::string, std::size_t> slots_of = {{"IUnknown", 3}};
  std::set<std::string> visiting;
  std::function<void(const std::string&)> place = [&](const std::string& name) {
    if (slots_of.contains(name)) return;
    auto it = pending.find(name);
    if (it == pending.end()) throw Bad("unknown base interface " + name);
    if (!visiting.insert(name).second) throw Bad("interface " + name + " derives from itself");
    place(it->second.base);
    const Interface& i = it->second;
    if (i.first_slot != slots_of.at(i.base)) {
      throw Bad("interface " + name + ": first_slot " + std::to_string(i.first_slot) + ", but " +
                i.base + " ends at " + std::to_string(slots_of.at(i.base)));
    }
    slots_of[name] = i.first_slot + i.methods.size();
    facts.interfaces.push_back(i);
  };
  for (const auto& name : order) place(name);

  // Every parameter's type is one of the above, passed in a way that type allows.
  for (const auto& i : facts.interfaces) {
    for (const auto& m : i.methods) {
      for (const auto& p : m.params) {
        const std::string where = i.name + "." + m.name + "(" + p.name + ")";
        auto kind = facts.kinds.find(p.type.base);
        if (kind == facts.kinds.end()) throw Bad(where + ": unknown type " + p.type.base);
        bool is_interface = kind->second == Kind::Interface || kind->second == Kind::Opaque ||
                            kWindowsInterfaces.contains(p.type.base);
        if (is_interface && p.type.pointers == 0) throw Bad(where + ": interface passed by value");
        if (kind->second == Kind::Opaque && p.type.pointers < 2) {
          throw Bad(where + ": a left-out interface is only ever handed out");
        }
      }
    }
  }
  return facts;
}

std::string guid_initializer(const std::string& iid) {
  auto hex = [&](std::size_t from, std::size_t n) { return "0x" + iid.substr(from, n); };
  std::ostringstream out;
  out << "{" << hex(0, 8) << ", " << hex(9, 4) << ", " << hex(14, 4) << ", {" << hex(19, 2) << ", "
      << hex(21, 2);
  for (std::size_t k = 24; k < 36; k += 2) out << ", " << hex(k, 2);
  out << "}}";
  return out.str();
}

std::string header(const Facts& facts, const std::string& sdk) {
  std::ostringstream out;
  out << "// Generated by qv_webview_abi from the facts file (SDK " << sdk
      << "); do not edit.\n"
         "// The system web view's COM interfaces: each an abstract struct on its base, its\n"
         "// methods in vtable order; their IIDs, enums and structs.\n"
         "#pragma once\n\n"
         "#include <windows.h>\n\n"
         "#include <oaidl.h>\n"
         "#include <objidl.h>\n"
         "#include <unknwn.h>\n";
  std::set<std::string> extra;
  for (const auto& [name, def] : facts.typedefs) {
    (void)def;
    if (auto h = kTypedefHeaders.find(name); h != kTypedefHeaders.end()) extra.insert(h->second);
  }
  for (const auto& h : extra) out << "#include <" << h << ">\n";
  out << "\n#include <cstddef>\n#include <type_traits>\n\nnamespace qv::webview {\n";

  out << "\n// Typedefs.\n";
  for (const auto& [name, def] : facts.typedefs) {
    if (!kTypedefHeaders.contains(name)) {
      out << "struct " << name << " {\n";
      for (const auto& f : def.layout) out << "  " << f.type << " " << f.name << ";\n";
      out << "};\n";
    }
    out << "static_assert(sizeof(" << name << ") == " << def.size << ");\n";
    for (const auto& f : def.layout) {
      out << "static_assert(std::is_same_v<decltype(" << name << "::" << f.name << "), " << f.type
          << ">);\n";
    }
  }

  out << "\n// Enums: 32-bit, as the interfaces pass them; unsigned where a value needs the\n"
         "// top bit (a flag enum's every-bit mask), so the bit pattern is kept.\n";
  for (const auto& [name, members] : facts.enums) {
    bool above_int32 = false;
    for (const auto& member : members) above_int32 = above_int32 || member.second > INT32_MAX;
    out << "enum " << name << " : " << (above_int32 ? "UINT32" : "INT32") << " {\n";
    for (const auto& [member, value] : members) out << "  " << member << " = " << value << ",\n";
    out << "};\n";
  }

  out << "\n// Structs.\n";
  for (const auto& [name, fields] : facts.structs) {
    out << "struct " << name << " {\n";
    for (const auto& f : fields) out << "  " << f.type << " " << f.name << ";\n";
    out << "};\n";
  }

  out << "\n// Interfaces the facts leave out: only ever handed out by pointer, so opaque.\n";
  for (const auto& name : facts.opaque) out << "struct " << name << ";\n";

  out << "\n// Interfaces.\n";
  for (const auto& i : facts.interfaces) out << "struct " << i.name << ";\n";
  for (const auto& i : facts.interfaces) {
    out << "\nstruct " << i.name << " : public " << i.base << " {\n";
    std::size_t slot = i.first_slot;
    for (const auto& m : i.methods) {
      out << "  /* " << slot++ << " */ virtual HRESULT STDMETHODCALLTYPE " << m.name << "(";
      for (std::size_t k = 0; k < m.params.size(); ++k) {
        out << (k ? ", " : "") << m.params[k].type.text() << " " << m.params[k].name;
      }
      out << ") = 0;\n";
    }
    out << "};\n";
  }

  out << "\n// IIDs, and iid_of<T>() for templates.\n"
         "template <class T>\nstruct InterfaceId;\n\n"
         "template <class T>\nconstexpr const GUID& iid_of() {\n  return "
         "InterfaceId<T>::value;\n}\n";
  for (const auto& i : facts.interfaces) {
    out << "\nconstexpr GUID IID_" << i.name << " = " << guid_initializer(i.iid) << ";\n"
        << "template <>\nstruct InterfaceId<" << i.name
        << "> {\n  static constexpr const GUID& value = IID_" << i.name << ";\n};\n";
  }
  out << "\n}  // namespace qv::webview\n";
  return out.str();
}

std::string probe(const Facts& facts) {
  std::ostringstream out;
  out << "// Generated by qv_webview_abi; do not edit.\n"
         "// Every declaration of webview_abi.h by name, for the slot test to measure.\n"
         "#pragma once\n\n#include \"webview_abi.h\"\n\n"
         "// X(interface)\n#define QV_WEBVIEW_INTERFACES(X)";
  for (const auto& i : facts.interfaces) out << " \\\n  X(" << i.name << ")";
  out << "\n\n// X(interface, method)\n#define QV_WEBVIEW_METHODS(X)";
  for (const auto& i : facts.interfaces) {
    for (const auto& m : i.methods) out << " \\\n  X(" << i.name << ", " << m.name << ")";
  }
  out << "\n\n// X(enum, member)\n#define QV_WEBVIEW_ENUM_MEMBERS(X)";
  for (const auto& [name, members] : facts.enums) {
    for (const auto& member : members) out << " \\\n  X(" << name << ", " << member.first << ")";
  }
  out << "\n\n// X(struct, field), typedefs included\n#define QV_WEBVIEW_FIELDS(X)";
  for (const auto& [name, fields] : facts.structs) {
    for (const auto& f : fields) out << " \\\n  X(" << name << ", " << f.name << ")";
  }
  for (const auto& [name, def] : facts.typedefs) {
    for (const auto& f : def.layout) out << " \\\n  X(" << name << ", " << f.name << ")";
  }
  out << "\n";
  return out.str();
}

// Rewrites only on change so dependants are not rebuilt for nothing.
bool write_if_changed(const std::string& path, const std::string& text) {
  std::ifstream old(path, std::ios::binary);
  std::string previous((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  if (old && previous == text) return true;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qv_webview_abi ABI.json OUT_DIR\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qv_webview_abi: cannot read %s\n", argv[1]);
    return 1;
  }
  try {
    json doc = json::parse(in);
    Facts facts = read_facts(doc);
    std::string sdk = "unknown";
    if (doc.contains("source") && doc["source"].contains("sdk_version")) {
      sdk = doc["source"]["sdk_version"].get<std::string>();
      if (!std::regex_match(sdk, std::regex("[0-9.]+"))) sdk = "unknown";
    }
    const std::string dir = argv[2];
    if (!write_if_changed(dir + "/webview_abi.h", header(facts, sdk)) ||
        !write_if_changed(dir + "/webview_abi_probe.h", probe(facts))) {
      std::fprintf(stderr, "qv_webview_abi: cannot write into %s\n", argv[2]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qv_webview_abi: %s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
