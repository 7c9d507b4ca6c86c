// Finding and starting the web view runtime: the fixed-version folder from the
// environment, the stable channel's registrations in this Wine prefix (arranged with
// plain registry calls, removed afterwards) and the stand-in client DLL
// (stand_in/client), which records what the loader hands its entry point.
#include "shell/win32/webview/loader.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "shell/win32/os/executable_path.h"
#include "shell/win32/os/wide.h"
#include "stand_in/client/client.h"

namespace qv::shell::win32 {
namespace {

namespace fs = std::filesystem;

// Covers the search for a web view runtime and the call into its client DLL. The `RuntimeSearch`
// tests arrange folders, registry keys and the environment variable, then either call
// `find_runtime` or hand `create_environment` a `Runtime` built by hand. The variable belongs to
// the whole process and the keys to the whole prefix, so the fixture skips a test when a
// registration is already there and undoes its own arrangement afterwards. Expected error texts
// are spelled out here, so a change of wording in the loader has to be repeated in these tests.
constexpr wchar_t kVariable[] = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
constexpr wchar_t kStable[] =
    LR"(Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5})";
// Where the 32-bit view of the machine-wide branch lives for a 64-bit program.
constexpr wchar_t kStableMachine32[] =
    LR"(SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5})";
// Starts with a backslash, so it is appended to a folder as a string; the path operator `/` would
// take it as rooted and drop the folder.
constexpr wchar_t kClientInFolder[] = LR"(\EBWebView\x64\EmbeddedBrowserWebView.dll)";
constexpr char kMissing[] = "no se encontró el componente de vista web del sistema";
// What a user without a runtime that counts is told: what to install, and where.
constexpr char kInstall[] =
    ". Instale Microsoft Edge WebView2 Runtime, que se descarga en "
    "https://developer.microsoft.com/microsoft-edge/webview2/";

const std::wstring kFakeClient = widen(QV_FAKE_CLIENT_DLL).value();
const std::wstring kFakeClientWithoutEntry = widen(QV_FAKE_CLIENT_WITHOUT_ENTRY_DLL).value();

// A registry root and a key below it. The helpers open it in the 64-bit view, so the path is taken
// as spelled and the 32-bit branch has to be named through WOW6432Node.
struct Place {
  HKEY root;
  const wchar_t* key;
};
// Per user (not redirected), machine-wide in the 32-bit view, machine-wide in the
// 64-bit view (which the loader must not read).
const Place kUser{HKEY_CURRENT_USER, kStable};
const Place kMachine{HKEY_LOCAL_MACHINE, kStableMachine32};
const Place kMachine64{HKEY_LOCAL_MACHINE, kStable};

std::string utf8(const std::wstring& text) {
  return narrow(text).value();
}

bool has_value(const Place& place) {
  // Null buffers ask only whether the value exists, and a value of any type counts.
  return RegGetValueW(place.root, place.key, L"EBWebView", RRF_RT_ANY | RRF_SUBKEY_WOW6464KEY,
                      nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// A failed assertion in here ends this helper alone; the calling test carries on with the failure
// recorded.
void write_registration(const Place& place, const std::wstring& folder) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(place.root, place.key, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The registry wants the size in bytes with the terminator included: a folder of 10 characters
  // gives (10 + 1) * 2 = 22.
  auto bytes = static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t));
  ASSERT_EQ(RegSetValueExW(key, L"EBWebView", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(folder.c_str()), bytes),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// Removes the key and then each parent the arrangement left empty.
void remove_registration(const Place& place) {
  std::wstring key = place.key;
  RegDeleteKeyExW(place.root, key.c_str(), KEY_WOW64_64KEY, 0);
  // Two steps up reach ClientState and then EdgeUpdate; the Microsoft key above them is left
  // alone.
  for (int parents = 0; parents < 2; ++parents) {
    key.resize(key.rfind(L'\\'));
    HKEY open = nullptr;
    if (RegOpenKeyExW(place.root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &open) !=
        ERROR_SUCCESS) {
      return;
    }
    DWORD subkeys = 0;
    DWORD values = 0;
    LSTATUS status = RegQueryInfoKeyW(open, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                      &values, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(open);
    // RegDeleteKeyExW refuses a key that has subkeys but deletes values along with their key, so
    // both counts must be zero before a parent goes.
    if (status != ERROR_SUCCESS || subkeys != 0 || values != 0) return;
    RegDeleteKeyExW(place.root, key.c_str(), KEY_WOW64_64KEY, 0);
  }
}

std::optional<std::wstring> variable() {
  wchar_t value[4096];
  DWORD n = GetEnvironmentVariableW(kVariable, value, 4096);
  // A length of 0 can mean unset or empty; the error code separates the two, so that TearDown can
  // restore an empty variable as empty rather than remove it.
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  return std::wstring(value, n);
}

fs::path program_folder() {
  return fs::path(executable_path()).parent_path();
}

enum class Client { Fake, WithoutEntry, NotADll, None };

// Gives a test an unset variable, an empty temporary root and no registrations, and clears up
// after it. Tests add runtimes through `install`, which only makes files, or `register_install`,
// which also writes the registry.
class RuntimeSearch : public testing::Test {
 protected:
  void SetUp() override {
    for (const Place& place : {kUser, kMachine, kMachine64}) {
      // Skipping returns from SetUp at once, but TearDown still runs; `arranged_` is still false
      // then, which keeps it from deleting a real registration.
      if (has_value(place)) GTEST_SKIP() << "this prefix has a web view runtime registered";
    }
    saved_ = variable();
    SetEnvironmentVariableW(kVariable, nullptr);
    const std::wstring unique =
        std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
    root_ = fs::temp_directory_path() / (L"qv-runtime-" + unique);
    // Only named here. The folder has to sit beside the program for the test of relative paths,
    // which creates it.
    beside_program_ = program_folder() / (L"qv-fixed-runtime-" + unique);
    fs::create_directories(root_);
    arranged_ = true;
  }

  void TearDown() override {
    if (!arranged_) return;
    // A null value removes the variable, which is right when it was unset before the test.
    SetEnvironmentVariableW(kVariable, saved_ ? saved_->c_str() : nullptr);
    clear_registrations();
    // With an error code `remove_all` reports instead of throwing, so a folder that cannot be
    // deleted, say because its DLL is still loaded, does not fail the test.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    fs::remove_all(beside_program_, ignored);
  }

  static void clear_registrations() {
    for (const Place& place : {kUser, kMachine, kMachine64}) remove_registration(place);
  }

  // A runtime folder with its client DLL in place; returns the DLL's path.
  static std::wstring install(const fs::path& folder, Client client = Client::Fake) {
    fs::path dll = folder.wstring() + kClientInFolder;
    // Done for `Client::None` too, so that only the DLL is missing and not the folder.
    fs::create_directories(dll.parent_path());
    switch (client) {
      case Client::Fake:
        // This overload throws when the target exists, so a folder can take a client only once.
        fs::copy_file(kFakeClient, dll);
        break;
      case Client::WithoutEntry:
        fs::copy_file(kFakeClientWithoutEntry, dll);
        break;
      case Client::NotADll:
        std::ofstream(dll, std::ios::binary) << "not a program library";
        break;
      case Client::None:
        break;
    }
    return dll.wstring();
  }

  // A version folder of its own under the temporary root, registered at `place`.
  std::wstring register_install(const Place& place, const std::wstring& version,
                                Client client = Client::Fake) {
    fs::path folder = root_ / std::to_wstring(installs_++) / version;
    install(folder, client);
    write_registration(place, folder.wstring());
    return folder.wstring();
  }

  fs::path root_;
  fs::path beside_program_;

 private:
  // Empty when the variable was not set before the test.
  std::optional<std::wstring> saved_;
  bool arranged_ = false;
  int installs_ = 0;
};

TEST(RuntimeVersion, IsFourDecimalNumbersAndNothingElse) {
  struct Case {
    const wchar_t* text;
    std::optional<RuntimeVersion> version;
  };
  // 4294967295 is the largest 32-bit number and must parse; one more must be refused rather than
  // wrap round to 0. Signs, hexadecimal, empty parts and trailing spaces are refused as well.
  const Case cases[] = {
      {L"143.0.3650.58", RuntimeVersion{{143, 0, 3650, 58}}},
      {L"4294967295.0.0.0", RuntimeVersion{{4294967295u, 0, 0, 0}}},
      {L"4294967296.0.0.0", std::nullopt},
      {L"143.0.3650", std::nullopt},
      {L"143.0.3650.58.1", std::nullopt},
      {L"143..3650.58", std::nullopt},
      {L"143.0.3650.", std::nullopt},
      {L"", std::nullopt},
      {L"143.0.3650.58 ", std::nullopt},
      {L"+143.0.3650.58", std::nullopt},
      {L"0x8f.0.3650.58", std::nullopt},
      {L"Application", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_runtime_version(c.text), c.version) << utf8(c.text);
  }
}

TEST_F(RuntimeSearch, FixedFolderFromTheEnvironmentComesBeforeAnyInstall) {
  register_install(kUser, L"143.0.3650.58");
  const std::wstring folder = (root_ / L"fixed").wstring();
  const std::wstring dll = install(folder);
  SetEnvironmentVariableW(kVariable, folder.c_str());

  auto found = find_runtime();
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found.value().kind, RuntimeKind::FixedVersion);
  EXPECT_EQ(found.value().folder, folder);
  EXPECT_EQ(found.value().client_dll, dll);
  // The folder is called `fixed`, which is no version, and is accepted all the same: the version
  // stays empty for a folder named by the variable.
  EXPECT_FALSE(found.value().version.has_value());
}

TEST_F(RuntimeSearch, RelativeFixedFolderIsTakenFromTheProgramsFolder) {
  const std::wstring name = beside_program_.filename().wstring();
  const std::wstring program_name = program_folder().filename().wstring();
  const std::wstring dll = install(beside_program_);
  // Three spellings of one folder: the bare name, one through the current folder, and one that
  // goes up and back down. All must yield the same absolute path, without dots.
  for (const std::wstring& relative :
       {name, L".\\" + name, L"..\\" + program_name + L"\\" + name}) {
    SCOPED_TRACE(utf8(relative));
    SetEnvironmentVariableW(kVariable, relative.c_str());
    auto found = find_runtime();
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found.value().kind, RuntimeKind::FixedVersion);
    EXPECT_EQ(found.value().folder, beside_program_.wstring());
    EXPECT_EQ(found.value().client_dll, dll);
  }
}

TEST_F(RuntimeSearch, FixedFolderWithoutItsClientFailsEvenWithAnInstall) {
  register_install(kUser, L"143.0.3650.58");
  const std::wstring folder = (root_ / L"empty").wstring();
  fs::create_directories(folder);
  SetEnvironmentVariableW(kVariable, folder.c_str());

  auto found = find_runtime();
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(),
            std::string(kMissing) +
                " en la carpeta que indica WEBVIEW2_BROWSER_EXECUTABLE_FOLDER (falta " +
                utf8(folder + kClientInFolder) + ")")
      << "installing does not help while the variable names the folder";
}

TEST_F(RuntimeSearch, EmptyFixedFolderVariableCountsAsNone) {
  const std::wstring folder = register_install(kUser, L"143.0.3650.58");
  SetEnvironmentVariableW(kVariable, L"");

  auto found = find_runtime();
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found.value().kind, RuntimeKind::Installed);
  EXPECT_EQ(found.value().folder, folder);
}

TEST_F(RuntimeSearch, PerUserInstallComesFirstUnlessItDoesNotCount) {
  struct Install {
    const wchar_t* version;
    Client client = Client::Fake;
  };
  struct Case {
    const char* name;
    std::optional<Install> user;
    std::optional<Install> machine;
    bool user_wins;
    RuntimeVersion version;
  };
  // Place outranks version: a per-user 143 wins over a machine-wide 144 as long as it counts. The
  // minimum is compared number by number from the left, so 111.0.1661.33 fails on its last number
  // and 110.9.9999.99 fails on its first, however large the later ones are.
  const Case cases[] = {
      {"both count", Install{L"143.0.3650.58"}, Install{L"144.0.1.2"}, true, {{143, 0, 3650, 58}}},
      {"per user only", Install{L"120.0.2210.91"}, std::nullopt, true, {{120, 0, 2210, 91}}},
      {"machine-wide only", std::nullopt, Install{L"144.0.1.2"}, false, {{144, 0, 1, 2}}},
      {"the oldest that counts",
       Install{L"111.0.1661.34"},
       Install{L"144.0.1.2"},
       true,
       {{111, 0, 1661, 34}}},
      {"one patch too old",
       Install{L"111.0.1661.33"},
       Install{L"144.0.1.2"},
       false,
       {{144, 0, 1, 2}}},
      {"an older major with later numbers",
       Install{L"110.9.9999.99"},
       Install{L"144.0.1.2"},
       false,
       {{144, 0, 1, 2}}},
      {"no version in the folder",
       Install{L"Application"},
       Install{L"144.0.1.2"},
       false,
       {{144, 0, 1, 2}}},
      {"client DLL missing",
       Install{L"143.0.3650.58", Client::None},
       Install{L"144.0.1.2"},
       false,
       {{144, 0, 1, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the 120.0.2210.91 registered for the user in the second case would still win
    // in the third, which expects the machine-wide install.
    clear_registrations();
    std::wstring user_folder, machine_folder;
    if (c.user) user_folder = register_install(kUser, c.user->version, c.user->client);
    if (c.machine) {
      machine_folder = register_install(kMachine, c.machine->version, c.machine->client);
    }
    auto found = find_runtime();
    ASSERT_TRUE(found) << found.error();
    const std::wstring& folder = c.user_wins ? user_folder : machine_folder;
    EXPECT_EQ(found.value().kind, RuntimeKind::Installed);
    EXPECT_EQ(found.value().folder, folder);
    EXPECT_EQ(found.value().client_dll, folder + kClientInFolder);
    EXPECT_EQ(found.value().version, c.version);
  }
}

TEST_F(RuntimeSearch, MachineWideInstallIsReadInThe32BitView) {
  // Registered only where the loader must not look, so the expected error is the one for having no
  // install at all.
  register_install(kMachine64, L"143.0.3650.58");

  auto found = find_runtime();
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), std::string(kMissing) +
                               " (no está instalado para este usuario ni para el equipo)" +
                               kInstall);
}

TEST_F(RuntimeSearch, EveryInstallThatDoesNotCountIsNamed) {
  const std::wstring old = register_install(kUser, L"100.0.1185.39");
  const std::wstring broken = register_install(kMachine, L"143.0.3650.58", Client::None);

  auto found = find_runtime();
  ASSERT_FALSE(found);
  // The reasons follow the search order, per user and then machine-wide, joined by a semicolon:
  // the first install is too old, the second lacks its DLL.
  EXPECT_EQ(found.error(), std::string(kMissing) + " (versión 100.0.1185.39 en " + utf8(old) +
                               ", se necesita la 111.0.1661.34 o posterior; falta " +
                               utf8(broken + kClientInFolder) + ")" + kInstall);
}

// Enough of the completion handler for the entry point to be handed one.
class Handler final : public webview::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
 public:
  // Answers for IUnknown and the completion interface; for other ids the out pointer stays null,
  // as COM requires.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (!IsEqualGUID(iid, IID_IUnknown) &&
        !IsEqualGUID(iid,
                     webview::iid_of<
                         webview::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>())) {
      return E_NOINTERFACE;
    }
    *out = this;
    return S_OK;
  }
  // The count is constant and nothing is deleted, because these objects live on the test's stack;
  // they have to outlive the calls that receive them.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT, webview::ICoreWebView2Environment*) override {
    return S_OK;
  }
};

TEST_F(RuntimeSearch, EntryPointIsHandedTheKindTheDataFolderTheOptionsAndTheHandler) {
  Handler handler;
  // Stands in for an options object: only its address matters, and it differs from that of
  // `handler`, so swapped arguments would show.
  Handler options;
  struct Case {
    RuntimeKind kind;
    const wchar_t* user_data_folder;
    IUnknown* options;
  };
  const Case cases[] = {{RuntimeKind::Installed, nullptr, nullptr},
                        {RuntimeKind::FixedVersion, LR"(C:\users\datos de Qorva)", &options}};
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const fs::path folder = root_ / std::to_wstring(index++);
    // A folder of its own gives each case its own copy of the DLL, loaded as a separate module,
    // which is why the call count below is 1 in both cases.
    Runtime runtime{c.kind, folder.wstring(), install(folder), std::nullopt};

    auto started = create_environment(runtime, c.user_data_folder, c.options, &handler);
    ASSERT_TRUE(started) << started.error();
    const test::FakeClientCall* recorded = test::recorded_call(runtime.client_dll);
    ASSERT_NE(recorded, nullptr);
    const test::FakeClientCall& call = *recorded;
    EXPECT_EQ(call.calls, 1);
    EXPECT_TRUE(call.flag);
    EXPECT_EQ(call.kind, static_cast<std::int32_t>(c.kind));
    EXPECT_EQ(call.user_data_folder_given, c.user_data_folder != nullptr);
    if (c.user_data_folder != nullptr) {
      EXPECT_EQ(std::wstring(call.user_data_folder), c.user_data_folder);
    }
    EXPECT_EQ(call.options, c.options);
    // Converted to the interface first and only then to `void*`, since that is the pointer the
    // entry point receives.
    EXPECT_EQ(call.handler,
              static_cast<void*>(
                  static_cast<webview::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(
                      &handler)));
  }
}

TEST_F(RuntimeSearch, EntryPointsFailureIsAFailure) {
  const fs::path folder = root_ / L"refuses";
  Runtime runtime{RuntimeKind::Installed, folder.wstring(), install(folder), std::nullopt};
  // Loaded here first to set its answer. The reference is held across `create_environment`, so the
  // loader gets this same module with the answer still in place; it is released only after the
  // call.
  HMODULE dll = LoadLibraryW(runtime.client_dll.c_str());
  ASSERT_NE(dll, nullptr);
  reinterpret_cast<test::AnswerWithFn>(
      reinterpret_cast<void*>(GetProcAddress(dll, test::kAnswerWith)))(E_ACCESSDENIED);
  Handler handler;

  auto started = create_environment(runtime, nullptr, nullptr, &handler);
  FreeLibrary(dll);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "el componente de vista web del sistema no pudo crear su entorno: " +
                                 system_message(static_cast<std::uint32_t>(E_ACCESSDENIED)));
}

TEST_F(RuntimeSearch, ClientThatIsNoDllOrHasNoEntryPointIsAFailure) {
  Handler handler;
  const fs::path not_a_dll = root_ / L"not-a-dll";
  Runtime broken{RuntimeKind::Installed, not_a_dll.wstring(), install(not_a_dll, Client::NotADll),
                 std::nullopt};
  auto loaded = create_environment(broken, nullptr, nullptr, &handler);
  ASSERT_FALSE(loaded);
  // Only the start is compared, because the system's own text for the load failure follows it.
  EXPECT_TRUE(
      loaded.error().starts_with("no se pudo cargar el componente de vista web del sistema (" +
                                 utf8(broken.client_dll) + ": "))
      << loaded.error();

  const fs::path without_entry = root_ / L"without-entry";
  // This file does load as a DLL, so the failure comes from the later step, looking up the entry
  // point.
  Runtime other{RuntimeKind::Installed, without_entry.wstring(),
                install(without_entry, Client::WithoutEntry), std::nullopt};
  auto started = create_environment(other, nullptr, nullptr, &handler);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(),
            "el componente de vista web del sistema no tiene la función "
            "CreateWebViewEnvironmentWithOptionsInternal (" +
                utf8(other.client_dll) + ")");
}

}  // namespace
}  // namespace qv::shell::win32
