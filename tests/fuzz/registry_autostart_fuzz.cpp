// Start at login in the registry, on the in-memory registry: a world of planted
// values, denials and injected failures, then turn-ons, turn-offs and asks decoded
// from the input. Whatever happens, the registrar answers with values and keeps
// its promises: a turn-on that succeeds leaves the entry on, a turn-off the entry
// gone where it may delete it, and nobody else's values or keys are touched.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check.h"
#include "shell/win32/autostart/registry_autostart.h"
#include "support/memory_registry.h"

namespace {

namespace shell = qv::shell;
using qv::test::MemoryRegistry;
using shell::RegistryRoot;
using shell::RegistryType;
using Bytes = std::vector<std::uint8_t>;

const std::string kName = "Qorva Messenger";
const std::string kRun(shell::kRunKey);
const std::string kApproval(shell::kApprovalKey);
const std::string kElsewhere = "SOFTWARE\\Qorva\\Otra";
constexpr std::array kRoots = {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser};
const std::array<std::string, 3> kKeys = {kRun, kApproval, kElsewhere};
// Order matters: the first two differ only in letter case and count as the registrar's own, while
// untouchable() takes index 2 as somebody else's value.
const std::array<std::string, 3> kNames = {kName, "QORVA MESSENGER", "Otro programa"};
constexpr std::array kTypes = {RegistryType::None,         RegistryType::String,
                               RegistryType::ExpandString, RegistryType::Binary,
                               RegistryType::Dword,        RegistryType::MultiString,
                               RegistryType::Qword};
// Failures other than "not found": a key or value that is there is never missing.
constexpr std::array<std::uint32_t, 7> kCodes = {1,   shell::kRegistryAccessDenied, 6, 13, 87, 1009,
                                                 1018};
// The exact bytes a successful turn-on must leave in an approval key that exists. The last eight
// are zero, so marked_disabled() does not count this form.
const Bytes kEnabledForm = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Bytes 4 to 11 are not all zero, which is what marked_disabled() looks for; the leading 3 plays
// no part in that test.
const Bytes kDisabledForm = {3, 0, 0, 0, 0x5a, 0x1c, 0x9e, 0x3b, 0x41, 0x6f, 0xda, 0x01};

template <class T, std::size_t N>
const T& pick(FuzzedDataProvider& input, const std::array<T, N>& from) {
  return from[input.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
}

// What one input has built up so far. The checks after each operation read deny, failures and
// run_data to decide how much the registrar can be held to.
struct World {
  MemoryRegistry reg;
  MemoryRegistry::Deny deny = MemoryRegistry::Deny::Nothing;
  // Stays set for the rest of the input, even if the injected failure is not met, so the checks
  // that demand success are skipped from then on.
  bool failures = false;          // some operation was made to fail
  // Empty when no command line can be made from the program path and arguments; a turn-on must
  // then fail.
  std::optional<Bytes> run_data;  // what a turn-on writes, when it can write anything
};

Bytes some_data(FuzzedDataProvider& input, const World& world) {
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return world.run_data.value_or(Bytes{});
    case 1:
      return kEnabledForm;
    case 2:
      return kDisabledForm;
    default:
      return input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 24));
  }
}

// Each choice is a statement of its own, so the input is consumed in a fixed order; as call
// arguments the order would be up to the compiler and a saved input could replay differently.
void plant(FuzzedDataProvider& input, World& world) {
  const RegistryRoot root = pick(input, kRoots);
  const std::string& key = pick(input, kKeys);
  const std::string& name = pick(input, kNames);
  const RegistryType type = pick(input, kTypes);
  world.reg.put(root, key, name, type, some_data(input, world));
}

void deny(FuzzedDataProvider& input, World& world) {
  // The cast is unchecked, so the range has to stay within the enumerators of Deny.
  world.deny = static_cast<MemoryRegistry::Deny>(input.ConsumeIntegralInRange(0, 2));
  world.reg.deny_local_machine(world.deny);
}

void inject(FuzzedDataProvider& input, World& world) {
  const auto op = static_cast<MemoryRegistry::Op>(input.ConsumeIntegralInRange(0, 3));
  const RegistryRoot root = pick(input, kRoots);
  const std::string& key = input.ConsumeBool() ? kRun : kApproval;
  world.reg.fail(op, root, key, pick(input, kCodes));
  world.failures = true;
}

std::optional<shell::RegistryValue> entry(const World& world, RegistryRoot root,
                                          const std::string& key) {
  return world.reg.get(root, key, kName);
}

bool holds(const std::optional<shell::RegistryValue>& value, RegistryType type, const Bytes& data) {
  return value && value->type == type && value->data == data;
}

// An approval value that marks the entry disabled, in either root.
bool marked_disabled(const World& world) {
  // The size test must come first: with fewer than eight bytes, end() - 8 would point before the
  // beginning. The twelve bytes of kDisabledForm are tested from 0x5a on.
  return std::any_of(kRoots.begin(), kRoots.end(), [&](RegistryRoot root) {
    auto value = entry(world, root, kApproval);
    return value && value->data.size() >= 8 &&
           std::any_of(value->data.end() - 8, value->data.end(), [](auto b) { return b != 0; });
  });
}

// Everything the registrar must leave alone: the approval keys (Windows' own) and
// every value but its own two.
std::string untouchable(const World& world) {
  std::string out;
  for (RegistryRoot root : kRoots) {
    // Whether the key exists is recorded as well as its values, so creating or removing an
    // approval key shows up even when it holds nothing.
    out += world.reg.has_key(root, kApproval) ? "A" : "-";
    for (const std::string& key : kKeys) {
      for (const std::string& name : kNames) {
        // Under kRun and kApproval only "Otro programa" is recorded, under kElsewhere all three
        // names: five possible values per root.
        const bool its_own = key != kElsewhere && name != kNames[2];
        if (its_own) continue;
        if (auto value = world.reg.get(root, key, name)) {
          out += key + "/" + name + ":" + std::to_string(static_cast<int>(value->type)) + ":" +
                 std::string(value->data.begin(), value->data.end()) + ";";
        }
      }
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  World world;

  std::string exe = R"(C:\Program Files\Qorva Messenger\qorva-messenger.exe)";
  if (input.ConsumeBool()) exe = input.ConsumeRandomLengthString(64);
  std::vector<std::string> args;
  for (int n = input.ConsumeIntegralInRange(0, 3); n > 0; --n) {
    args.push_back(input.ConsumeRandomLengthString(16));
  }
  // Worked out apart from the registrar, from the same path and arguments, to give the bytes its
  // Run value is compared with.
  if (auto line = shell::startup_command_line(exe, args)) {
    world.run_data = shell::to_utf16le_z(line.value());
  }
  for (RegistryRoot root : kRoots) {
    if (input.ConsumeBool()) world.reg.create_key(root, kApproval);
  }

  shell::RegistryAutostart autostart(world.reg, kName, exe, args);
  bool just_enabled = false;
  // Choosing a step uses up input, so the loop ends. A plant, denial or injection leaves by
  // continue and skips the closing comparison, since a plant may itself change what untouchable()
  // records.
  while (input.remaining_bytes() > 0) {
    const std::string before = untouchable(world);
    const bool was_enabled = just_enabled;
    // Cleared at every step and set again only by a successful turn-on or by an ask that follows
    // one, so a plant or turn-off in between cancels the expectation.
    just_enabled = false;
    switch (input.ConsumeIntegralInRange(0, 5)) {
      case 0:
        plant(input, world);
        continue;
      case 1:
        deny(input, world);
        continue;
      case 2:
        inject(input, world);
        continue;
      case 3: {
        auto on = autostart.enable();
        // A denial alone is no excuse: without injected failures a turn-on must succeed whenever
        // there is something to write.
        if (!world.failures && world.run_data) QV_CHECK(on.ok());
        if (!world.run_data) QV_CHECK(!on.ok());
        if (!on) {
          QV_CHECK(!on.error().empty());
          break;
        }
        just_enabled = true;
        // Either root will do, but the Run value and the approval must agree within the same root.
        // A missing approval key is accepted; an existing one must hold the enabled form.
        const bool somewhere = std::any_of(kRoots.begin(), kRoots.end(), [&](RegistryRoot root) {
          return holds(entry(world, root, kRun), RegistryType::String, *world.run_data) &&
                 (!world.reg.has_key(root, kApproval) ||
                  holds(entry(world, root, kApproval), RegistryType::Binary, kEnabledForm));
        });
        QV_CHECK(somewhere);
        // With nothing in the way the entry has to be in the local machine root; one in the
        // current user root alone is not enough.
        if (!world.failures && world.deny == MemoryRegistry::Deny::Nothing) {
          QV_CHECK(holds(entry(world, RegistryRoot::LocalMachine, kRun), RegistryType::String,
                         *world.run_data));
        }
        break;
      }
      case 4: {
        auto off = autostart.disable();
        if (!world.failures) QV_CHECK(off.ok());
        if (!off) {
          QV_CHECK(!off.error().empty());
          break;
        }
        // Denials concern the local machine root, so a successful turn-off must clear the current
        // user entry in any case. The other root is checked only when nothing was denied or made
        // to fail.
        QV_CHECK(!entry(world, RegistryRoot::CurrentUser, kRun));
        if (!world.failures && world.deny == MemoryRegistry::Deny::Nothing) {
          QV_CHECK(!entry(world, RegistryRoot::LocalMachine, kRun));
          auto on = autostart.is_enabled();
          QV_CHECK(on.ok() && !on.value());
        }
        break;
      }
      default: {
        auto on = autostart.is_enabled();
        if (!on) {
          QV_CHECK(!on.error().empty());
          // Without injected failures the one error allowed is a Run value that is not text, which
          // a plant can cause by storing kName with another type.
          if (!world.failures) {
            QV_CHECK(on.error() ==
                     "el valor de inicio automático «" + kName + "» no es de tipo texto");
          }
          break;
        }
        // A turn-on is checked in one root only, so a disabled mark in the other may still explain
        // a negative answer.
        if (was_enabled) QV_CHECK(on.value() || marked_disabled(world));
        just_enabled = was_enabled;  // asking changes nothing
        break;
      }
    }
    // Reached after turn-ons, turn-offs and asks, failed ones included: an operation that gives up
    // halfway must not have touched foreign values either.
    QV_CHECK(untouchable(world) == before);
  }
  return 0;
}
