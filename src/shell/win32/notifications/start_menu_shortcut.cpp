/*
 * Keeps one .lnk file in line with the wanted program, folder and ID. ensure_start_menu_shortcut
 * works out the path and the wanted values; ensure_shortcut then clears old temporaries, reads
 * what is there and writes only on a difference. Reading and writing each use a new shell link
 * object, whose IPersistFile handles the file and whose IPropertyStore holds the ID. COM must
 * already be initialised on the thread. COM failures come back as a text with the link's path and
 * the HRESULT.
 */
#include "shell/win32/notifications/start_menu_shortcut.h"

#include <windows.h>

#include <objbase.h>
#include <propidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>
#include <exception>
#include <random>

#include "shell/temp_files.h"
#include "shell/win32/os/com.h"
#include "shell/win32/os/executable_path.h"
#include "shell/win32/os/known_folder.h"
#include "shell/win32/os/wide.h"

// Only this file needs the key's definition.
#include <initguid.h>

#include <propkey.h>

namespace qv::shell::win32 {
namespace {

std::string shown(const std::filesystem::path& path) {
  return narrow(path.wstring()).value_or("?");
}

Error failed(const std::string& what, const std::filesystem::path& link, HRESULT hr) {
  return fail(hresult_text_with_message(what + " " + shown(link), hr));
}

bool same_path(const std::wstring& a, const std::wstring& b) {
  // CompareStringOrdinal takes int lengths, so a longer string counts as different instead of
  // being cast to a negative length. TRUE ignores case, so "C:\App" equals "c:\app", but nothing
  // is normalised: a trailing backslash makes two paths differ.
  if (a.size() > 0x7FFFFFFF || b.size() > 0x7FFFFFFF) return false;
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

Result<Com<IShellLinkW>> new_link(const std::filesystem::path& link) {
  Com<IShellLinkW> shell_link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(shell_link.put()));
  if (FAILED(hr)) return failed("no se pudo preparar el acceso directo", link, hr);
  return shell_link;
}

// Another interface of the same link object, held by a reference of its own; what opens the error
// text.
template <class T>
Result<Com<T>> part_of(IShellLinkW* shell_link, REFIID iid, const char* what,
                       const std::filesystem::path& link) {
  Com<T> part;
  HRESULT hr = shell_link->QueryInterface(iid, reinterpret_cast<void**>(part.put()));
  if (FAILED(hr)) return failed(what, link, hr);
  return part;
}

// A name in link's folder that no shortcut of ours uses and a stale one is known by.
std::filesystem::path temporary_beside(const std::filesystem::path& link) {
  // The counter is shared by all threads and so atomic; the generator is one per thread because
  // mt19937 has no locking of its own.
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 rng{std::random_device{}()};
  auto name = narrow(link.filename().wstring()).value_or("acceso-directo");
  auto temp =
      widen(temp_file_name(name, current_pid(), counter++, static_cast<std::uint32_t>(rng())));
  // The same folder as link keeps the final move within one volume; MoveFileExW without
  // MOVEFILE_COPY_ALLOWED fails across volumes.
  return link.parent_path() / temp.value_or(L".acceso-directo.tmp");
}

// The link's name, for the clean-up of temporary files in a folder shared with every
// other program.
void remove_stale_temporaries(const std::filesystem::path& link) {
  // Best effort: neither a name that does not convert nor a failed removal stops the shortcut from
  // being checked.
  auto name = narrow(link.filename().wstring());
  if (!name) return;
  try {
    (void)remove_stale_temp_files(link.parent_path(), process_alive, *name);
  } catch (const std::exception&) {
    // Another program's file whose name does not convert: nothing of ours to remove.
  }
}

Result<void> write_shortcut(const std::filesystem::path& link, const ShortcutTarget& wanted) {
  auto shell_link = new_link(link);
  if (!shell_link) return fail(shell_link.error());
  IShellLinkW* sl = shell_link.value().get();
  // Each setter runs only if the one before it succeeded, so hr keeps the first failure.
  HRESULT hr = sl->SetPath(wanted.program.c_str());
  if (SUCCEEDED(hr)) hr = sl->SetWorkingDirectory(wanted.working_folder.c_str());
  if (SUCCEEDED(hr)) hr = sl->SetArguments(L"");
  if (FAILED(hr)) return failed("no se pudo preparar el acceso directo", link, hr);

  auto store = part_of<IPropertyStore>(sl, IID_IPropertyStore,
                                       "el acceso directo no admite propiedades:", link);
  if (!store) return fail(store.error());
  // id only borrows the characters of wanted.app_id, so it must not go through PropVariantClear,
  // which would free memory the wstring owns.
  PROPVARIANT id;
  PropVariantInit(&id);
  id.vt = VT_LPWSTR;
  id.pwszVal = const_cast<wchar_t*>(wanted.app_id.c_str());  // SetValue takes a copy
  hr = store.value()->SetValue(PKEY_AppUserModel_ID, id);
  // The ID has to be in the link object before Save below, since Save writes the object's state as
  // it is at that moment.
  if (SUCCEEDED(hr)) hr = store.value()->Commit();
  if (FAILED(hr)) {
    return failed("no se pudo poner el identificador de la aplicación en", link, hr);
  }

  auto file =
      part_of<IPersistFile>(sl, IID_IPersistFile, "el acceso directo no se puede guardar:", link);
  if (!file) return fail(file.error());
  const auto temp = temporary_beside(link);
  // FALSE saves a copy without making the temporary name the object's current file.
  hr = file.value()->Save(temp.c_str(), FALSE);
  if (FAILED(hr)) {
    // A failed Save may already have created the file, so it is removed; link itself has not been
    // touched yet.
    DeleteFileW(temp.c_str());
    return failed("no se pudo guardar el acceso directo", link, hr);
  }
  if (!MoveFileExW(temp.c_str(), link.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The error is read before DeleteFileW, which could overwrite it.
    hr = HRESULT_FROM_WIN32(GetLastError());
    DeleteFileW(temp.c_str());
    return failed("no se pudo reemplazar el acceso directo", link, hr);
  }
  return {};
}

}  // namespace

bool shortcut_is_right(const ShortcutFound& found, const ShortcutTarget& wanted) {
  return same_path(found.program, wanted.program) &&
         same_path(found.working_folder, wanted.working_folder) &&
         (!found.app_id || *found.app_id == wanted.app_id);
}

Result<ShortcutFound> read_shortcut(const std::filesystem::path& link) {
  auto shell_link = new_link(link);
  if (!shell_link) return fail(shell_link.error());
  IShellLinkW* sl = shell_link.value().get();
  auto file =
      part_of<IPersistFile>(sl, IID_IPersistFile, "el acceso directo no se puede leer:", link);
  if (!file) return fail(file.error());
  // Sharing everything lets the read work while another program has the shortcut open, and does
  // not hinder that program.
  HRESULT hr = file.value()->Load(link.c_str(), STGM_READ | STGM_SHARE_DENY_NONE);
  if (FAILED(hr)) return failed("no se pudo leer el acceso directo", link, hr);

  ShortcutFound found;
  // Paths of shortcuts are limited to MAX_PATH by their format; a larger buffer costs
  // nothing and keeps any longer one whole.
  std::wstring buffer(32768, L'\0');
  // GetPath can succeed with S_FALSE and no path; the zeroed buffer then reads as "", which
  // differs from a non-empty wanted program and leads to a rewrite. Assigning from c_str() stops
  // at the first zero, so the padding is not copied.
  if (SUCCEEDED(sl->GetPath(buffer.data(), static_cast<int>(buffer.size()), nullptr, 0))) {
    found.program = buffer.c_str();
  }
  // Zeroed again so that nothing of the program's path can be taken for the folder.
  buffer.assign(buffer.size(), L'\0');
  if (SUCCEEDED(sl->GetWorkingDirectory(buffer.data(), static_cast<int>(buffer.size())))) {
    found.working_folder = buffer.c_str();
  }
  Com<IPropertyStore> store;
  if (SUCCEEDED(sl->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(store.put())))) {
    PROPVARIANT id;
    PropVariantInit(&id);
    // A store without this key still succeeds, with an empty variant, which gives "" and so a
    // mismatch with a non-empty wanted ID. Only a failing store or GetValue leaves app_id as none.
    if (SUCCEEDED(store->GetValue(PKEY_AppUserModel_ID, &id))) {
      found.app_id = (id.vt == VT_LPWSTR && id.pwszVal != nullptr) ? id.pwszVal : L"";
    }
    // Unlike in write_shortcut, the string was allocated for the caller here, so it is freed,
    // after found has taken its copy.
    PropVariantClear(&id);
  }
  return found;
}

Result<ShortcutChange> ensure_shortcut(const std::filesystem::path& link,
                                       const ShortcutTarget& wanted) {
  remove_stale_temporaries(link);
  // Looked up before the write, since afterwards the file is there either way; it also decides
  // between Repaired and Created at the end.
  const bool exists = GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (exists) {
    // One that cannot be read is written again, as one that points elsewhere.
    auto found = read_shortcut(link);
    if (found && shortcut_is_right(found.value(), wanted)) return ShortcutChange::Unchanged;
  }
  if (auto written = write_shortcut(link, wanted); !written) return fail(written.error());
  return exists ? ShortcutChange::Repaired : ShortcutChange::Created;
}

Result<ShortcutChange> ensure_start_menu_shortcut(const std::string& product_name,
                                                  const std::string& identifier) {
  auto name = widen(product_name);
  auto id = widen(identifier);
  // An empty name would give a file called just ".lnk", so it is refused together with text that
  // is not UTF-8.
  if (!name || name->empty() || !id || id->empty()) {
    return fail("el acceso directo del menú Inicio necesita el nombre y el identificador");
  }
  auto folder = programs_folder();
  if (!folder) return fail("no se encontró la carpeta Programas del menú Inicio");
  const std::filesystem::path program = executable_path();
  if (program.empty()) return fail("no se pudo saber la ruta del programa");
  // For the product name "Demo" and a program at C:\Apps\demo\demo.exe this is Demo.lnk, with
  // C:\Apps\demo as its working folder.
  return ensure_shortcut(*folder / (*name + L".lnk"),
                         {program.wstring(), program.parent_path().wstring(), *id});
}

}  // namespace qv::shell::win32
