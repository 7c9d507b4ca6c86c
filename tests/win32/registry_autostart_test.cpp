// Start at login on the real Windows registry: the registrar as the program uses it,
// with machine-wide writes denied by a key security descriptor where a case needs it.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/win32/autostart/registry_autostart.h"
#include "shell/win32/autostart/system_registry.h"
#include "shell/win32/os/wide.h"

namespace qv::shell::win32 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns start at login on and off through RegistryAutostart on the real registry and checks the
// stored values with separate Win32 helpers. Two keys matter, under both the machine and the user
// root: Run holds the command, and StartupApproved\Run can hold a mark that switches it off.
// DenyWrites takes away write access to a key for a scope, which forces the registrar to fall back
// to the user or to fail. The fixture gives each test its own value name and clears it from both
// keys and both roots before and after.
const std::wstring kRun = LR"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)";
const std::wstring kApproval =
    LR"(SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";
const std::string kExe = R"(C:\Program Files\Qorva Messenger\qorva-messenger.exe)";
const Bytes kEnabledForm = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kDisabledForm = {3, 0, 0, 0, 0x5a, 0x1c, 0x9e, 0x3b, 0x41, 0x6f, 0xda, 0x01};

// Lays text out as a REG_SZ value is stored: low byte first, then a two-byte terminator. "A" gives
// 41 00 00 00. The tests compare raw bytes, so a missing terminator would show.
Bytes utf16z(const std::wstring& text) {
  Bytes out;
  for (wchar_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// The type is kept with the bytes because the same data can be stored as different registry types.
struct Stored {
  DWORD type = REG_NONE;
  Bytes data;
};

// Read and arranged with the plain Win32 calls, independent of the code under test.
std::optional<Stored> read_value(HKEY root, const std::wstring& key, const std::wstring& name) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  Stored out;
  DWORD size = 0;
  // The first query asks for the type and size alone, the second fills the buffer; the last resize
  // trims it to what was really read. A missing key and a missing value both come out as nullopt.
  LSTATUS status = RegQueryValueExW(k, name.c_str(), nullptr, &out.type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    out.data.resize(size);
    status = RegQueryValueExW(k, name.c_str(), nullptr, &out.type, out.data.data(), &size);
    out.data.resize(size);
  }
  RegCloseKey(k);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return out;
}

// Creates the key when it is absent. An ASSERT here returns from this helper only; the calling
// test carries on, marked as failed.
void write_value(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type,
                 const Bytes& data) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

// A missing key or value is no error, so cleaning can run whether or not a test wrote anything.
void delete_value(HKEY root, const std::wstring& key, const std::wstring& name) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_WRITE, &k) != ERROR_SUCCESS) return;
  RegDeleteValueW(k, name.c_str());
  RegCloseKey(k);
}

// Makes the key read-only for everyone (its owner keeps the right to change that)
// until destroyed; the descriptor lives in the running wineserver only.
class DenyWrites {
 public:
  DenyWrites(HKEY root, const std::wstring& key) {
    HKEY created = nullptr;
    // The key has to exist before a descriptor can be set on it, so it is created first if needed.
    RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &created, nullptr);
    if (created) RegCloseKey(created);
    // Reading and replacing the access list need exactly these two rights. The handle stays open
    // for the destructor, which uses it to put the old list back.
    if (RegOpenKeyExW(root, key.c_str(), 0, READ_CONTROL | WRITE_DAC, &key_) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    DWORD size = 0;
    // With no buffer the call just reports the size needed. If the second call fails, old_ is left
    // empty, which tells the destructor there is nothing to restore.
    RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, nullptr, &size);
    old_.resize(size);
    if (RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, old_.data(), &size) != ERROR_SUCCESS) {
      old_.clear();
    }
    PSECURITY_DESCRIPTOR sd = nullptr;
    // Everyone may read; nobody may set values or create subkeys.
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KR;;;WD)(A;;RCWD;;;OW)",
                                                             SDDL_REVISION_1, &sd, nullptr)) {
      applied_ = RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
      LocalFree(sd);
    }
  }
  // Runs at the end of the scope, also when an ASSERT leaves the test early, so later tests find
  // the key writable again.
  ~DenyWrites() {
    if (key_ == nullptr) return;
    if (!old_.empty()) RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, old_.data());
    RegCloseKey(key_);
  }
  // A copy would restore the list and close the same handle a second time.
  DenyWrites(const DenyWrites&) = delete;
  DenyWrites& operator=(const DenyWrites&) = delete;
  // Tests assert this first: with the machine key still writable, the fallback they look for would
  // not be exercised.
  bool applied() const { return applied_; }

 private:
  HKEY key_ = nullptr;
  Bytes old_;
  bool applied_ = false;
};

// Each test registers under a name of its own and leaves no value behind.
class RealRegistry : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // The test's own name is part of the value name, so neither an installed program's entry nor
    // another test's is touched.
    name_ = std::string("Qorva Messenger prueba ") + info->name();
    wname_ = widen(name_).value();
    // Clears what an interrupted earlier run may have left under the same name.
    clean();
  }
  void TearDown() override { clean(); }
  void clean() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      delete_value(root, kRun, wname_);
      delete_value(root, kApproval, wname_);
    }
  }
  // A new registrar for each call: what one call leaves for the next has to come from the
  // registry, not from the object.
  RegistryAutostart registrar() {
    return RegistryAutostart(registry_, name_, kExe, {"--minimized"});
  }
  std::optional<Stored> run(HKEY root) { return read_value(root, kRun, wname_); }
  std::optional<Stored> approval(HKEY root) { return read_value(root, kApproval, wname_); }
  // An error is recorded as a test failure and answered as false, so a test that expects an error
  // calls is_enabled() itself.
  bool asks_on() {
    auto answer = registrar().is_enabled();
    EXPECT_TRUE(answer.ok()) << (answer.ok() ? "" : answer.error());
    return answer.ok() && answer.value();
  }

  Win32Registry registry_;
  std::string name_;
  std::wstring wname_;
  // The path contains blanks, so it is stored in quotes, with the argument outside them.
  const Bytes run_data_ =
      utf16z(LR"("C:\Program Files\Qorva Messenger\qorva-messenger.exe" --minimized)");
};

TEST_F(RealRegistry, TurnOnFallsBackToTheUserWhenTheMachineIsDenied) {
  DenyWrites deny(HKEY_LOCAL_MACHINE, kRun);
  ASSERT_TRUE(deny.applied());
  // Writing an unrelated value makes sure the user's approval key exists; without that key
  // enable() writes no approval value, as a later test shows.
  write_value(HKEY_CURRENT_USER, kApproval, L"qv-keeps-the-key", REG_BINARY, kEnabledForm);

  for (int round = 0; round < 2; ++round) {  // turning on twice leaves one value
    auto on = registrar().enable();
    ASSERT_TRUE(on.ok()) << on.error();
  }
  EXPECT_FALSE(run(HKEY_LOCAL_MACHINE).has_value());
  auto value = run(HKEY_CURRENT_USER);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(value->data, run_data_);
  auto approved = approval(HKEY_CURRENT_USER);
  ASSERT_TRUE(approved.has_value());
  EXPECT_EQ(approved->type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(approved->data, kEnabledForm);
  EXPECT_TRUE(asks_on());
  // clean() removes values under the test's own name alone, so this one has to be deleted by hand.
  delete_value(HKEY_CURRENT_USER, kApproval, L"qv-keeps-the-key");
}

TEST_F(RealRegistry, MachineWideEntryOutlivesATurnOffWithoutTheRight) {
  auto on = registrar().enable();
  ASSERT_TRUE(on.ok()) << on.error();
  ASSERT_TRUE(run(HKEY_LOCAL_MACHINE).has_value());
  EXPECT_FALSE(run(HKEY_CURRENT_USER).has_value());
  {
    DenyWrites deny(HKEY_LOCAL_MACHINE, kRun);
    ASSERT_TRUE(deny.applied());
    // Turning off reports success although the machine's entry could not be removed; asking
    // afterwards still tells the truth, that it is on.
    auto off = registrar().disable();
    ASSERT_TRUE(off.ok()) << off.error();
    EXPECT_TRUE(run(HKEY_LOCAL_MACHINE).has_value());
    EXPECT_TRUE(asks_on());
  }
  // The inner block has ended and restored the access list, so the same call now removes the
  // entry.
  auto off = registrar().disable();
  ASSERT_TRUE(off.ok()) << off.error();
  EXPECT_FALSE(run(HKEY_LOCAL_MACHINE).has_value());
  EXPECT_FALSE(asks_on());
}

TEST_F(RealRegistry, AskHonoursTheApprovalValueOfEitherRoot) {
  struct Case {
    const char* what;
    HKEY approval_root;
    Bytes approval;
    bool on;
  };
  // The last two cases fix the length limit: seven bytes of 0xFF leave the entry on, while eight
  // bytes with a single non-zero one switch it off.
  const Case cases[] = {
      {"disabled form under HKCU", HKEY_CURRENT_USER, kDisabledForm, false},
      {"disabled form under HKLM", HKEY_LOCAL_MACHINE, kDisabledForm, false},
      {"enabled form", HKEY_CURRENT_USER, kEnabledForm, true},
      {"seven bytes are never a mark", HKEY_CURRENT_USER, Bytes(7, 0xFF), true},
      {"eight bytes, not all zero", HKEY_CURRENT_USER, Bytes{0, 0, 0, 0, 0, 0, 0, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the disabled mark the second case leaves under HKLM would also switch off the
    // cases after it.
    clean();
    write_value(HKEY_CURRENT_USER, kRun, wname_, REG_SZ, run_data_);
    write_value(c.approval_root, kApproval, wname_, REG_BINARY, c.approval);
    EXPECT_EQ(asks_on(), c.on);
  }

  // Turning on writes the enabled form back over the mark.
  clean();
  write_value(HKEY_CURRENT_USER, kApproval, wname_, REG_BINARY, kDisabledForm);
  // Denying the machine's Run key sends the registration to the user's root, where the mark was
  // just written.
  DenyWrites deny(HKEY_LOCAL_MACHINE, kRun);
  ASSERT_TRUE(deny.applied());
  auto on = registrar().enable();
  ASSERT_TRUE(on.ok()) << on.error();
  EXPECT_EQ(approval(HKEY_CURRENT_USER)->data, kEnabledForm);
  EXPECT_TRUE(asks_on());
}

TEST_F(RealRegistry, AskReadsTheRunValuesType) {
  EXPECT_FALSE(asks_on());  // nothing registered
  auto off = registrar().disable();
  EXPECT_TRUE(off.ok());  // turning off nothing succeeds

  // An expandable string counts as a command just as a plain one does.
  write_value(HKEY_CURRENT_USER, kRun, wname_, REG_EXPAND_SZ, run_data_);
  EXPECT_TRUE(asks_on());

  // A number under the right name is neither on nor off: the question fails with a message instead
  // of answering false.
  write_value(HKEY_CURRENT_USER, kRun, wname_, REG_DWORD, Bytes{1, 0, 0, 0});
  auto answer = registrar().is_enabled();
  ASSERT_FALSE(answer.ok());
  EXPECT_FALSE(answer.error().empty());
}

TEST_F(RealRegistry, WithoutTheApprovalKeyOnlyTheRunValueIsWritten) {
  DenyWrites deny(HKEY_LOCAL_MACHINE, kRun);
  ASSERT_TRUE(deny.applied());
  HKEY key = nullptr;
  bool approval_key_exists =
      RegOpenKeyExW(HKEY_CURRENT_USER, kApproval.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
  if (key) RegCloseKey(key);
  // Takes the whole key away, to see that enable() does without it and does not create it.
  if (approval_key_exists) RegDeleteKeyW(HKEY_CURRENT_USER, kApproval.c_str());

  auto on = registrar().enable();
  ASSERT_TRUE(on.ok()) << on.error();
  EXPECT_TRUE(run(HKEY_CURRENT_USER).has_value());
  EXPECT_FALSE(approval(HKEY_CURRENT_USER).has_value());
  key = nullptr;
  // approval() returns nullopt for a missing value and a missing key alike, so the key is opened
  // directly to tell them apart.
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kApproval.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  if (key) RegCloseKey(key);
  // With no approval value at all, the Run value by itself means on.
  EXPECT_TRUE(asks_on());
}

TEST_F(RealRegistry, FailuresCarryTheSystemsMessage) {
  // With both roots denied there is nowhere left to fall back to, so enable() must fail and pass
  // on the system's text for access denied.
  DenyWrites machine(HKEY_LOCAL_MACHINE, kRun);
  DenyWrites user(HKEY_CURRENT_USER, kRun);
  ASSERT_TRUE(machine.applied());
  ASSERT_TRUE(user.applied());
  auto on = registrar().enable();
  ASSERT_FALSE(on.ok());
  EXPECT_EQ(on.error(), system_message(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(run(HKEY_CURRENT_USER).has_value());
}

}  // namespace
}  // namespace qv::shell::win32
