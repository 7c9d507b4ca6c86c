// A Registry in memory for unit tests: two roots, keys and typed values, matched
// without regard to letter case as Windows does. Handles enforce their access, and
// HKEY_LOCAL_MACHINE can be made to refuse writes the way it does for a user
// without administrative rights. Any operation on a key can be made to fail with a
// given code, and the calls are recorded in order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/win32/autostart/registry.h"

namespace qv::test {

class MemoryRegistry final : public shell::Registry {
 public:
  enum class Op { Open, Set, Query, Delete };

  // How HKEY_LOCAL_MACHINE treats the caller.
  enum class Deny {
    Nothing,        // an administrator
    OpensForWrite,  // opening with write access is denied (as RegCreateKeyExW does)
    Writes,         // opens succeed; creating keys, setting and deleting values are denied
  };

  void deny_local_machine(Deny deny) { deny_ = deny; }
  // From now on every `op` on the key (root, path) fails with `code`.
  void fail(Op op, shell::RegistryRoot root, const std::string& path, std::uint32_t code);

  // Arranging and inspecting, past the rules and not recorded. create_key and put
  // create the missing parent keys as well.
  void create_key(shell::RegistryRoot root, const std::string& path);
  void put(shell::RegistryRoot root, const std::string& path, const std::string& name,
           shell::RegistryType type, std::vector<std::uint8_t> data);
  bool has_key(shell::RegistryRoot root, const std::string& path) const;
  std::optional<shell::RegistryValue> get(shell::RegistryRoot root, const std::string& path,
                                          const std::string& name) const;
  std::size_t value_count(shell::RegistryRoot root, const std::string& path) const;
  // Every key and value, one a line in a fixed order: for comparing whole states.
  std::string dump() const;

  // The calls made through the Registry interface, in order:
  // "open HKLM <path> read|write|read+write[ create]", "set|query|delete HKCU <path> <name>".
  const std::vector<std::string>& calls() const { return calls_; }
  void clear_calls() { calls_.clear(); }

  // The system's message for a Win32 error code, in the Spanish Windows wording.
  static std::string message(std::uint32_t code);

  shell::RegistryResult<std::unique_ptr<shell::RegistryKey>> open_key(
      shell::RegistryRoot root, const std::string& path, shell::RegistryAccess access,
      shell::IfMissing if_missing) override;

 private:
  class Handle;
  struct Value {
    std::string name;  // as first written
    shell::RegistryValue value;
  };
  struct Key {
    std::string path;                     // as first created
    std::map<std::string, Value> values;  // by lower-case name
  };
  using Tree = std::map<std::string, Key>;  // by lower-case path

  Tree& tree(shell::RegistryRoot root);
  const Tree& tree(shell::RegistryRoot root) const;
  Key* find(shell::RegistryRoot root, const std::string& path);
  Key& make(shell::RegistryRoot root, const std::string& path);
  std::optional<std::uint32_t> rule(Op op, shell::RegistryRoot root, const std::string& path) const;
  void record(const std::string& call) { calls_.push_back(call); }

  Tree machine_;
  Tree user_;
  Deny deny_ = Deny::Nothing;
  struct Rule {
    Op op;
    shell::RegistryRoot root;
    std::string path;  // lower case
    std::uint32_t code;
  };
  std::vector<Rule> rules_;
  std::vector<std::string> calls_;
};

}  // namespace qv::test
