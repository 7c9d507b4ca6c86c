// The program's Start-menu shortcut: created when missing, written again when it
// points elsewhere, left alone when right, written whole or not at all. It is read
// back here through the shell's own link object, not the code under test. Wine keeps
// a link's target and working folder but not its property store (GetValue answers
// E_NOTIMPL), so the ID's part of the decision is checked on found values instead.
#include <windows.h>

#include <gtest/gtest.h>
#include <objbase.h>
#include <propidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "shell/win32/notifications/start_menu_shortcut.h"
#include "shell/win32/os/com.h"
#include "shell/win32/os/executable_path.h"
#include "shell/win32/os/known_folder.h"

namespace qv::shell::win32 {
namespace {

namespace fs = std::filesystem;

// System.AppUserModel.ID, spelt out here so the test does not share the code's key.
constexpr PROPERTYKEY kAppIdKey = {
    {0x9f4c2855, 0x9f79, 0x4b39, {0xa8, 0xd0, 0xe1, 0xd4, 0x2d, 0xe1, 0xd5, 0xf3}}, 5};

// Both results start as failures, so a step that was not reached cannot pass for one that worked.
// The strings mean something only when loaded succeeded, and id_read is kept apart because a store
// may refuse a link that otherwise reads well.
struct ReadBack {
  HRESULT loaded = E_FAIL;
  std::wstring program;
  std::wstring working_folder;
  HRESULT id_read = E_FAIL;
  std::wstring app_id;
};

ReadBack read_back(const fs::path& link) {
  ReadBack out;
  Com<IShellLinkW> shell_link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(shell_link.put())))) {
    // Without the link object nothing was loaded, and loaded still says E_FAIL.
    return out;
  }
  Com<IPersistFile> file;
  shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()));
  // The load has to come before the getters, which would otherwise describe an empty link.
  out.loaded = file->Load(link.c_str(), STGM_READ);
  if (FAILED(out.loaded)) return out;
  wchar_t buffer[MAX_PATH] = {};
  // The raw path is the one stored in the link, with no environment variables expanded, so it can
  // be compared with what was asked for.
  if (SUCCEEDED(shell_link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH))) out.program = buffer;
  // The buffer serves twice. It is emptied so that the program's path cannot be taken for the
  // working folder.
  buffer[0] = L'\0';
  if (SUCCEEDED(shell_link->GetWorkingDirectory(buffer, MAX_PATH))) out.working_folder = buffer;
  Com<IPropertyStore> store;
  if (SUCCEEDED(
          shell_link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(store.put())))) {
    PROPVARIANT id;
    PropVariantInit(&id);
    out.id_read = store->GetValue(kAppIdKey, &id);
    // A property that is not there is answered with success and an empty variant, so the type is
    // checked before the string pointer is used. In that case app_id stays empty.
    if (SUCCEEDED(out.id_read) && id.vt == VT_LPWSTR) out.app_id = id.pwszVal;
    // This frees the string the store handed out, which is why app_id takes its copy first.
    PropVariantClear(&id);
  }
  return out;
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A set, because directory iteration promises no order. Folders are listed as well as files, which
// the refused-write test relies on.
std::set<std::wstring> names_in(const fs::path& dir) {
  std::set<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// No value when the file's attributes cannot be read, for example because it does not exist.
std::optional<FILETIME> write_time(const fs::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return data.ftLastWriteTime;
}

// Sets the file's write time to a day long past, so that any write shows.
bool age(const fs::path& path) {
  // The right to write attributes is enough to set times, and the contents are not touched.
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The third field is the day of the week and the fourth the day of the month, so this is noon on
  // Monday, 1 January 2001.
  SYSTEMTIME old{2001, 1, 1, 1, 12, 0, 0, 0};
  FILETIME when{};
  bool ok = SystemTimeToFileTime(&old, &when) && SetFileTime(file, nullptr, nullptr, &when);
  CloseHandle(file);
  return ok;
}

// A time that could not be read equals nothing, not even another unreadable one, so a lost file
// cannot pass for an untouched one.
bool same_time(const std::optional<FILETIME>& a, const std::optional<FILETIME>& b) {
  return a && b && CompareFileTime(&*a, &*b) == 0;
}

fs::path system_program(const wchar_t* name) {
  wchar_t dir[MAX_PATH] = {};
  GetSystemDirectoryW(dir, MAX_PATH);
  return fs::path(dir) / name;
}

// Each test gets its own folder under the temporary directory, a link path in it that does not
// exist yet, and the target that a right link must have. The running test program serves as the
// target's program because it is sure to exist.
class StartMenuShortcut : public testing::Test {
 protected:
  void SetUp() override {
    // The process ID keeps test programs running side by side apart, and the tick count separates
    // later runs that are given the same ID.
    folder_ =
        fs::temp_directory_path() / (L"qv-shortcut-" + std::to_wstring(GetCurrentProcessId()) +
                                     L"-" + std::to_wstring(GetTickCount64()));
    fs::create_directories(folder_);
    link_ = folder_ / L"Qorva Messenger.lnk";
    const fs::path exe = executable_path();
    wanted_ = {exe.wstring(), exe.parent_path().wstring(), L"com.mirtalo.messenger"};
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a file still held open cannot turn a
    // passed test into a failed one.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Held for the whole test, since read_back creates its link object through COM.
  ComScope com_;
  fs::path folder_;
  fs::path link_;
  ShortcutTarget wanted_;
};

TEST_F(StartMenuShortcut, IsCreatedWhenMissingAndOnlyStaleTemporariesGo) {
  // A temporary of a writer long gone (no process has an id this large) and another
  // program's shortcut beside it.
  const fs::path stale = folder_ / L".Qorva Messenger.lnk.tmp-4294967290-0-1f";
  // This name lacks the temporary's pattern, so a clean-up that took too much would show here.
  const fs::path other = folder_ / L"Otro programa.lnk";
  std::ofstream(stale) << "medio acceso directo";
  std::ofstream(other) << "no es nuestro";

  auto made = ensure_shortcut(link_, wanted_);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made.value(), ShortcutChange::Created);

  auto found = read_back(link_);
  ASSERT_EQ(found.loaded, S_OK);
  EXPECT_EQ(found.program, wanted_.program);
  EXPECT_EQ(found.working_folder, wanted_.working_folder);
  // Wine answers E_NOTIMPL; a system that reads the store must find the ID.
  if (SUCCEEDED(found.id_read)) {
    EXPECT_EQ(found.app_id, wanted_.app_id);
  }
  // Comparing the whole set proves three things at once: the stale temporary is gone, the new
  // write left none of its own, and the other shortcut stayed.
  EXPECT_EQ(names_in(folder_),
            (std::set<std::wstring>{L"Qorva Messenger.lnk", L"Otro programa.lnk"}));
  EXPECT_EQ(bytes_of(other), "no es nuestro");
}

// Each case first has ensure_shortcut write a link with one wrong field, then asks for the wanted
// one and expects a repair. Since only one field differs at a time, a comparison that forgot that
// field would answer Unchanged and fail its case.
TEST_F(StartMenuShortcut, IsWrittenAgainWhenItPointsElsewhere) {
  const fs::path notepad = system_program(L"notepad.exe");
  struct Case {
    const char* what;
    std::wstring program;
    std::wstring working_folder;
  };
  const Case cases[] = {
      {"the program moved", notepad.wstring(), wanted_.working_folder},
      {"another working folder", wanted_.program, notepad.parent_path().wstring()},
      {"no working folder", wanted_.program, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting without a link makes the next call create one, so no case depends on what the case
    // before it left.
    fs::remove(link_);
    ASSERT_TRUE(ensure_shortcut(link_, {c.program, c.working_folder, wanted_.app_id}).ok());
    // Without the old date, two writes close together could carry the same time and the repair
    // would look like no write at all.
    ASSERT_TRUE(age(link_));
    const auto before = write_time(link_);

    auto repaired = ensure_shortcut(link_, wanted_);
    ASSERT_TRUE(repaired.ok()) << repaired.error();
    EXPECT_EQ(repaired.value(), ShortcutChange::Repaired);
    auto found = read_back(link_);
    EXPECT_EQ(found.program, wanted_.program);
    EXPECT_EQ(found.working_folder, wanted_.working_folder);
    EXPECT_FALSE(same_time(before, write_time(link_)));
    EXPECT_EQ(names_in(folder_), std::set<std::wstring>{L"Qorva Messenger.lnk"});
  }

  // A file of the shortcut's name that is no shortcut is replaced by one.
  std::ofstream(link_, std::ios::binary | std::ios::trunc) << "no soy un acceso directo";
  // Something already stood at this path, so the answer is Repaired and not Created, even though
  // it could not be read as a link.
  auto replaced = ensure_shortcut(link_, wanted_);
  ASSERT_TRUE(replaced.ok()) << replaced.error();
  EXPECT_EQ(replaced.value(), ShortcutChange::Repaired);
  EXPECT_EQ(read_back(link_).program, wanted_.program);
}

TEST_F(StartMenuShortcut, IsLeftAloneWhenRight) {
  ASSERT_TRUE(ensure_shortcut(link_, wanted_).ok());
  // From here on the link carries the 2001 date, and a rewrite with identical contents would still
  // be noticed by its time.
  ASSERT_TRUE(age(link_));
  const auto before = write_time(link_);
  const std::string bytes = bytes_of(link_);

  // The same paths in other letter cases name the same files on Windows.
  ShortcutTarget shouted = wanted_;
  // CharUpperW changes the string in place and keeps its length, so the wstring's size stays
  // right.
  CharUpperW(shouted.program.data());
  CharUpperW(shouted.working_folder.data());
  for (const auto& again : {wanted_, shouted}) {
    auto kept = ensure_shortcut(link_, again);
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_EQ(kept.value(), ShortcutChange::Unchanged);
  }
  // Checked after both calls, so neither the exact spelling nor the upper-case one may have
  // written the file.
  EXPECT_TRUE(same_time(before, write_time(link_)));
  EXPECT_EQ(bytes_of(link_), bytes);
}

// Covers both ends of a failed write: one that cannot start because the folder is not there, and
// one that fails at the last step. In both, the error must name the code and the link.
TEST_F(StartMenuShortcut, AFolderThatCannotTakeItIsAFailureAndLeavesNothing) {
  struct Case {
    const char* what;
    fs::path link;
  };
  // A folder in the shortcut's place: written beside it, then refused by the move.
  fs::create_directory(link_);
  const Case cases[] = {
      {"the folder is missing", folder_ / L"no existe" / L"Qorva Messenger.lnk"},
      {"a folder has the shortcut's name", link_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto refused = ensure_shortcut(c.link, wanted_);
    ASSERT_FALSE(refused.ok());
    // Windows error codes turned into an HRESULT begin with 0x8007. Path not found, which is 3,
    // becomes 0x80070003. The check leaves the exact code open.
    EXPECT_NE(refused.error().find("0x8007"), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find("Qorva Messenger.lnk"), std::string::npos) << refused.error();
  }
  // Only the folder made above remains: the temporary was removed after the refused move, and the
  // folder that did not exist was not created.
  EXPECT_EQ(names_in(folder_), std::set<std::wstring>{L"Qorva Messenger.lnk"});
  EXPECT_TRUE(fs::is_directory(link_));
}

// Tests the decision alone on values made up here, with no link on disk. Paths are compared
// without regard to case, but the ID must match exactly.
TEST(StartMenuShortcutDecision, PathsMatchAsWindowsComparesThemAndAnUnreadableIdCounts) {
  const ShortcutTarget wanted{L"C:\\Programas\\Qorva\\qorva-messenger.exe", L"C:\\Programas\\Qorva",
                              L"com.mirtalo.messenger"};
  struct Case {
    const char* what;
    ShortcutFound found;
    bool right;
  };
  // An ID of nullopt means the store gave no answer and is accepted, while an empty string means
  // it answered that there is none, which calls for a repair. Were the two treated alike, a system
  // whose store cannot be read would have its link written again at each call.
  const Case cases[] = {
      {"all the same", {wanted.program, wanted.working_folder, wanted.app_id}, true},
      {"paths in other cases",
       {L"c:\\PROGRAMAS\\qorva\\QORVA-MESSENGER.EXE", L"c:\\programas\\QORVA", wanted.app_id},
       true},
      {"the store cannot be read", {wanted.program, wanted.working_folder, std::nullopt}, true},
      {"no ID", {wanted.program, wanted.working_folder, L""}, false},
      {"another ID", {wanted.program, wanted.working_folder, L"com.mirtalo.otro"}, false},
      {"the ID in other cases",
       {wanted.program, wanted.working_folder, L"COM.MIRTALO.MESSENGER"},
       false},
      {"another program",
       {L"C:\\Antes\\qorva-messenger.exe", wanted.working_folder, wanted.app_id},
       false},
      {"a longer path", {wanted.program + L"x", wanted.working_folder, wanted.app_id}, false},
      {"no program", {L"", wanted.working_folder, wanted.app_id}, false},
      {"another folder", {wanted.program, L"C:\\Windows", wanted.app_id}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortcut_is_right(c.found, wanted), c.right) << c.what;
  }
}

// The only test here that writes to the user's real Programs folder, hence a link name of its own.
// It runs the whole path twice, expecting Created and then Unchanged.
TEST(StartMenuShortcutPlace, IsTheProductsLinkInTheUsersProgramsFolder) {
  ComScope com;
  // The older folder API names the same folder; it is an independent witness.
  wchar_t legacy[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, legacy), S_OK);
  auto folder = programs_folder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(*folder, fs::path(legacy));
  const fs::path link = *folder / L"Qorva Prueba de Accesos.lnk";
  std::error_code ignored;
  // A run that stopped at a failed assertion may have left the link behind, and then the first
  // call would not answer Created.
  fs::remove(link, ignored);

  auto made = ensure_start_menu_shortcut("Qorva Prueba de Accesos", "com.mirtalo.prueba");
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made.value(), ShortcutChange::Created);
  EXPECT_EQ(read_back(link).program, executable_path());
  auto again = ensure_start_menu_shortcut("Qorva Prueba de Accesos", "com.mirtalo.prueba");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again.value(), ShortcutChange::Unchanged);
  fs::remove(link, ignored);

  // An empty name or an empty ID is refused, even though the other argument is good.
  EXPECT_FALSE(ensure_start_menu_shortcut("", "com.mirtalo.prueba").ok());
  EXPECT_FALSE(ensure_start_menu_shortcut("Qorva Prueba de Accesos", "").ok());
}

}  // namespace
}  // namespace qv::shell::win32
