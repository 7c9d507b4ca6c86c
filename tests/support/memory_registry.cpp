/*
 * Emulates a registry in memory with one tree per root, keyed by lowercased path while the first
 * spelling is kept for dump(). open_key() returns a Handle that refers back to this registry, so
 * the registry must outlive its handles. Calls through that interface are recorded first, then
 * matched against injected failures, then against permissions, and only then touch the data. Setup
 * and inspection methods such as put() and get() skip those steps.
 */
#include "support/memory_registry.h"

#include <cstdio>

namespace qv::test {
namespace {

using shell::IfMissing;
using shell::RegistryAccess;
using shell::RegistryError;
using shell::RegistryRoot;
using shell::RegistryType;
using shell::RegistryValue;
template <class T>
using RegistryResult = shell::RegistryResult<T>;

constexpr std::uint32_t kKeyDeleted = 1018;  // ERROR_KEY_DELETED

std::string lower(std::string s) {
  for (char& c : s) {
    // Only ASCII letters are folded, independent of locale; the bytes of accented UTF-8 letters
    // pass unchanged, so names differing in the case of such a letter stay distinct.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

const char* root_name(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? "HKLM" : "HKCU";
}

const char* access_name(RegistryAccess access) {
  switch (access) {
    case RegistryAccess::Read:
      return "read";
    case RegistryAccess::Write:
      return "write";
    case RegistryAccess::ReadWrite:
      return "read+write";
  }
  return "?";
}

bool can_read(RegistryAccess a) {
  return a != RegistryAccess::Write;
}

bool can_write(RegistryAccess a) {
  return a != RegistryAccess::Read;
}

RegistryError error(std::uint32_t code) {
  return RegistryError{code, MemoryRegistry::message(code)};
}

}  // namespace

// Holds a path instead of a pointer to the key and searches again on each call, so a key that is
// no longer in the tree gives kKeyDeleted rather than a dangling access.
class MemoryRegistry::Handle final : public shell::RegistryKey {
 public:
  Handle(MemoryRegistry& reg, RegistryRoot root, std::string path, RegistryAccess access)
      : reg_(reg), root_(root), path_(std::move(path)), access_(access) {}

  RegistryResult<void> set_value(const std::string& name, RegistryType type,
                                 std::span<const std::uint8_t> data) override {
    reg_.record(call("set", name));
    // An injected failure wins over the permission check: a rule with code 13 is returned even on
    // a handle opened for reading only.
    if (auto code = reg_.rule(Op::Set, root_, path_)) return error(*code);
    if (!can_write(access_) || denied()) return error(shell::kRegistryAccessDenied);
    Key* key = reg_.find(root_, path_);
    if (key == nullptr) return error(kKeyDeleted);
    // try_emplace keeps the first spelling of the name: setting "Path" and then "PATH" leaves one
    // value, shown as "Path", with the newer type and data.
    auto [it, added] = key->values.try_emplace(lower(name), Value{name, {}});
    it->second.value = RegistryValue{type, {data.begin(), data.end()}};
    return {};
  }

  RegistryResult<RegistryValue> query_value(const std::string& name) override {
    reg_.record(call("query", name));
    if (auto code = reg_.rule(Op::Query, root_, path_)) return error(*code);
    // Only the handle's own access matters here; denied() is not asked, so Deny::Writes leaves
    // reads of the machine root working.
    if (!can_read(access_)) return error(shell::kRegistryAccessDenied);
    Key* key = reg_.find(root_, path_);
    if (key == nullptr) return error(kKeyDeleted);
    auto it = key->values.find(lower(name));
    if (it == key->values.end()) return error(shell::kRegistryNotFound);
    return it->second.value;
  }

  RegistryResult<void> delete_value(const std::string& name) override {
    reg_.record(call("delete", name));
    if (auto code = reg_.rule(Op::Delete, root_, path_)) return error(*code);
    if (!can_write(access_) || denied()) return error(shell::kRegistryAccessDenied);
    Key* key = reg_.find(root_, path_);
    if (key == nullptr) return error(kKeyDeleted);
    if (key->values.erase(lower(name)) == 0) return error(shell::kRegistryNotFound);
    return {};
  }

 private:
  std::string call(const char* op, const std::string& name) const {
    return std::string(op) + " " + root_name(root_) + " " + path_ + " " + name;
  }
  // Deny::Writes lets an existing machine key be opened for writing and refuses the later change,
  // while Deny::OpensForWrite is enforced in open_key(). deny_ is read on each call, so a change
  // to it also reaches handles already open.
  bool denied() const { return root_ == RegistryRoot::LocalMachine && reg_.deny_ == Deny::Writes; }

  MemoryRegistry& reg_;
  RegistryRoot root_;
  std::string path_;
  RegistryAccess access_;
};

std::string MemoryRegistry::message(std::uint32_t code) {
  switch (code) {
    case 1:
      return "Función incorrecta.";
    case shell::kRegistryNotFound:
      return "El sistema no puede encontrar el archivo especificado.";
    case shell::kRegistryAccessDenied:
      return "Acceso denegado.";
    case 6:
      return "Controlador no válido.";
    case 13:
      return "Los datos no son válidos.";
    case 87:
      return "El parámetro no es correcto.";
    case 1009:
      return "La base de datos del Registro de configuración está dañada.";
    case kKeyDeleted:
      return "Se intentó realizar una operación no válida en una clave del Registro marcada "
             "para su eliminación.";
    default:
      return "Error " + std::to_string(code) + " del sistema.";
  }
}

void MemoryRegistry::fail(Op op, RegistryRoot root, const std::string& path, std::uint32_t code) {
  rules_.push_back(Rule{op, root, lower(path), code});
}

std::optional<std::uint32_t> MemoryRegistry::rule(Op op, RegistryRoot root,
                                                  const std::string& path) const {
  const std::string key = lower(path);
  // The first match wins and stays in place, so a later rule for the same operation, root and path
  // has no effect. Paths must match in full, apart from ASCII case; a rule on a key does not cover
  // its subkeys.
  for (const auto& r : rules_) {
    if (r.op == op && r.root == root && r.path == key) return r.code;
  }
  return std::nullopt;
}

MemoryRegistry::Tree& MemoryRegistry::tree(RegistryRoot root) {
  return root == RegistryRoot::LocalMachine ? machine_ : user_;
}

const MemoryRegistry::Tree& MemoryRegistry::tree(RegistryRoot root) const {
  return root == RegistryRoot::LocalMachine ? machine_ : user_;
}

MemoryRegistry::Key* MemoryRegistry::find(RegistryRoot root, const std::string& path) {
  auto& t = tree(root);
  auto it = t.find(lower(path));
  return it == t.end() ? nullptr : &it->second;
}

MemoryRegistry::Key& MemoryRegistry::make(RegistryRoot root, const std::string& path) {
  auto& t = tree(root);
  // Creates the ancestors from the top down: for Software\Demo\Run the loop adds Software and
  // Software\Demo, and the last line adds the full path. Existing keys keep their spelling and
  // values.
  for (std::size_t end = path.find('\\'); end != std::string::npos;
       end = path.find('\\', end + 1)) {
    t.try_emplace(lower(path.substr(0, end)), Key{path.substr(0, end), {}});
  }
  return t.try_emplace(lower(path), Key{path, {}}).first->second;
}

void MemoryRegistry::create_key(RegistryRoot root, const std::string& path) {
  make(root, path);
}

void MemoryRegistry::put(RegistryRoot root, const std::string& path, const std::string& name,
                         RegistryType type, std::vector<std::uint8_t> data) {
  auto& values = make(root, path).values;
  auto [it, added] = values.try_emplace(lower(name), Value{name, {}});
  it->second.value = RegistryValue{type, std::move(data)};
}

bool MemoryRegistry::has_key(RegistryRoot root, const std::string& path) const {
  return tree(root).contains(lower(path));
}

std::optional<RegistryValue> MemoryRegistry::get(RegistryRoot root, const std::string& path,
                                                 const std::string& name) const {
  const auto& t = tree(root);
  auto key = t.find(lower(path));
  if (key == t.end()) return std::nullopt;
  auto value = key->second.values.find(lower(name));
  if (value == key->second.values.end()) return std::nullopt;
  return value->second.value;
}

std::size_t MemoryRegistry::value_count(RegistryRoot root, const std::string& path) const {
  const auto& t = tree(root);
  auto key = t.find(lower(path));
  // A missing key and an empty one both give 0; has_key() tells them apart.
  return key == t.end() ? 0 : key->second.values.size();
}

std::string MemoryRegistry::dump() const {
  std::string out;
  for (RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
    for (const auto& entry : tree(root)) {
      const Key& key = entry.second;
      out += std::string(root_name(root)) + "\\" + key.path + "\n";
      for (const auto& named : key.values) {
        const Value& v = named.second;
        // A value Run of type 1 with bytes 0x41 and 0x00 becomes "  Run type 1: 41 00".
        out += "  " + v.name + " type " + std::to_string(static_cast<std::uint32_t>(v.value.type)) +
               ":";
        for (std::uint8_t b : v.value.data) {
          // Four chars fit a space, two hex digits and the terminator, which is enough for any
          // byte.
          char hex[4];
          std::snprintf(hex, sizeof hex, " %02x", b);
          out += hex;
        }
        out += "\n";
      }
    }
  }
  return out;
}

RegistryResult<std::unique_ptr<shell::RegistryKey>> MemoryRegistry::open_key(
    RegistryRoot root, const std::string& path, RegistryAccess access, IfMissing if_missing) {
  record(std::string("open ") + root_name(root) + " " + path + " " + access_name(access) +
         (if_missing == IfMissing::Create ? " create" : ""));
  if (auto code = rule(Op::Open, root, path)) return error(*code);
  const bool machine = root == RegistryRoot::LocalMachine;
  if (find(root, path) != nullptr) {
    if (machine && deny_ == Deny::OpensForWrite && can_write(access)) {
      return error(shell::kRegistryAccessDenied);
    }
  } else {
    // Absence is reported before permissions are considered, so opening a missing machine key
    // without Create gives "not found" even when writes are denied.
    if (if_missing == IfMissing::Fail) return error(shell::kRegistryNotFound);
    // Creating a key is itself a write, so either kind of denial refuses it, even if the caller
    // asked only for Read access.
    if (machine && deny_ != Deny::Nothing) return error(shell::kRegistryAccessDenied);
    make(root, path);
  }
  // The handle keeps the caller's spelling of the path, which then appears in its recorded calls;
  // lookups lowercase it each time.
  return std::unique_ptr<shell::RegistryKey>(std::make_unique<Handle>(*this, root, path, access));
}

}  // namespace qv::test
