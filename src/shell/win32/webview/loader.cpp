/*
 * Picks a runtime folder, checks that its client DLL is a file, and later loads that DLL and calls
 * its exported entry point. find_runtime takes the folder from the environment variable or, when
 * that is unset or empty, from the registry, where a candidate must also carry a readable version
 * that is new enough. Failures come back as text naming the path, version or function concerned.
 * create_environment takes the Runtime as found and does not search again.
 */
#include "shell/win32/webview/loader.h"

#include <cwctype>
#include <initializer_list>
#include <vector>

#include "shell/win32/os/executable_path.h"
#include "shell/win32/os/wide.h"

namespace qv::shell::win32 {
namespace {

constexpr char kExportName[] = "CreateWebViewEnvironmentWithOptionsInternal";

// The entry point's shape; the first argument is a flag loaders always set.
using CreateEnvironmentFn = HRESULT(STDMETHODCALLTYPE*)(
    bool, RuntimeKind, PCWSTR, IUnknown*,
    webview::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

#if defined(__aarch64__) || defined(_M_ARM64)
// A DLL must match the architecture of the process that loads it, so the build's target picks the
// subfolder.
constexpr wchar_t kClientDll[] = LR"(EBWebView\arm64\EmbeddedBrowserWebView.dll)";
#elif defined(__x86_64__) || defined(_M_X64)
constexpr wchar_t kClientDll[] = LR"(EBWebView\x64\EmbeddedBrowserWebView.dll)";
#else
constexpr wchar_t kClientDll[] = LR"(EBWebView\x86\EmbeddedBrowserWebView.dll)";
#endif

constexpr char kMissing[] = "no se encontró el componente de vista web del sistema";

// A path that cannot be narrowed still leaves a usable message, with a placeholder for the path.
std::string text_of(const std::wstring& path) {
  return narrow(path).value_or("(ruta ilegible)");
}

bool is_file(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring client_dll_in(std::wstring folder) {
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder + L"\\" + kClientDll;
}

std::optional<std::wstring> environment_value(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    // The call returns 0 for an empty variable too, so the last error tells the cases apart; a
    // stale code left here could make an empty variable look missing.
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    // On success n leaves out the terminator; when the buffer is too small it counts it. A value
    // of 300 characters first returns 301, the buffer grows to 301, and the next call returns 300,
    // which fits.
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);
  }
}

// A drive letter's root or a UNC path.
bool is_absolute(const std::wstring& path) {
  bool drive = path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' &&
               (path[2] == L'\\' || path[2] == L'/');
  bool unc = path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') &&
             (path[1] == L'\\' || path[1] == L'/');
  return drive || unc;
}

// A relative folder is taken from the program's own folder.
std::wstring resolve_fixed_folder(const std::wstring& value) {
  if (is_absolute(value)) return value;
  std::wstring exe = executable_path();
  // If the program's path has no separator, npos + 1 wraps to 0 and the prefix is empty.
  std::wstring joined = exe.substr(0, exe.find_last_of(L"\\/") + 1) + value;
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD n =
        GetFullPathNameW(joined.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return joined;
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);
  }
}

std::optional<std::wstring> registered_folder(HKEY root) {
  HKEY key = nullptr;
  // The installer writes the 32-bit view; the per-user branch is not redirected.
  if (RegOpenKeyExW(root, kRuntimeKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring value;
  DWORD size = 0;
  LSTATUS status =
      RegGetValueW(key, nullptr, kRuntimeValue, RRF_RT_REG_SZ, nullptr, nullptr, &size);
  // The value may grow between the calls; ask again until it fits.
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    // The size is in bytes: 40 characters and their terminator are 82, so the buffer gets 42
    // characters, one to spare.
    value.assign(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    status = RegGetValueW(key, nullptr, kRuntimeValue, RRF_RT_REG_SZ, nullptr, value.data(), &size);
    if (status == ERROR_SUCCESS) break;
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  // Cuts at the terminator, which RegGetValueW guarantees for a string, and drops the spare zeros.
  value.resize(value.find(L'\0'));
  return value;
}

// The installed runtime one registration names, or why it does not count.
Result<Runtime> registered_runtime(const std::wstring& folder) {
  // The last path component is the version, as in Application\111.0.1661.34. Without a backslash
  // the whole text is parsed, since npos + 1 is 0; a trailing backslash leaves nothing to parse
  // and the folder is refused.
  auto version = parse_runtime_version(std::wstring_view(folder).substr(folder.rfind(L'\\') + 1));
  if (!version) return fail("sin versión legible en " + text_of(folder));
  if (*version < kMinimumRuntime) {
    return fail("versión " + version->text() + " en " + text_of(folder) + ", se necesita la " +
                kMinimumRuntime.text() + " o posterior");
  }
  Runtime runtime{RuntimeKind::Installed, folder, client_dll_in(folder), version};
  if (!is_file(runtime.client_dll)) return fail("falta " + text_of(runtime.client_dll));
  return runtime;
}

}  // namespace

std::string RuntimeVersion::text() const {
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
         std::to_string(parts[2]) + "." + std::to_string(parts[3]);
}

std::optional<RuntimeVersion> parse_runtime_version(std::wstring_view text) {
  RuntimeVersion version;
  std::size_t part = 0;
  std::size_t digits = 0;
  std::uint64_t number = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // The end of the text counts as a last dot, so the final number is stored by the same branch.
    // An empty part, as in 1..2, or a fifth number is refused.
    if (i == text.size() || text[i] == L'.') {
      if (digits == 0 || part == version.parts.size()) return std::nullopt;
      version.parts[part++] = static_cast<std::uint32_t>(number);
      digits = 0;
      number = 0;
      continue;
    }
    if (text[i] < L'0' || text[i] > L'9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(text[i] - L'0');
    // Checked at each digit, so the 64-bit number cannot overflow however long the text is.
    if (number > UINT32_MAX) return std::nullopt;
    ++digits;
  }
  if (part != version.parts.size()) return std::nullopt;
  return version;
}

Result<Runtime> find_runtime() {
  // A fixed-version folder, when named, is the only one used.
  if (auto value = environment_value(kFixedRuntimeVariable); value && !value->empty()) {
    // The version of a fixed folder is not read, so kMinimumRuntime is not applied to it.
    Runtime runtime{RuntimeKind::FixedVersion, resolve_fixed_folder(*value), {}, std::nullopt};
    runtime.client_dll = client_dll_in(runtime.folder);
    if (!is_file(runtime.client_dll)) {
      return fail(std::string(kMissing) + " en la carpeta que indica " +
                  text_of(kFixedRuntimeVariable) + " (falta " + text_of(runtime.client_dll) + ")");
    }
    return runtime;
  }
  std::vector<std::string> skipped;
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    auto folder = registered_folder(root);
    if (!folder) continue;
    auto runtime = registered_runtime(*folder);
    if (runtime) return runtime;
    // A registration that does not count does not end the search; its reason is told only if no
    // root gives a runtime.
    skipped.push_back(runtime.error());
  }
  // Missing, too old or damaged, the installer puts a runtime in place; a fixed
  // folder (above) is the packager's to fix.
  const std::string hint = std::string(". ") + kRuntimeInstallHint;
  if (skipped.empty()) {
    return fail(std::string(kMissing) + " (no está instalado para este usuario ni para el equipo)" +
                hint);
  }
  std::string reasons;
  for (const auto& reason : skipped) reasons += (reasons.empty() ? "" : "; ") + reason;
  return fail(std::string(kMissing) + " (" + reasons + ")" + hint);
}

Result<void> create_environment(
    const Runtime& runtime, const wchar_t* user_data_folder, IUnknown* options,
    webview::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // The DLL's own dependencies are looked for beside it first.
  HMODULE dll = LoadLibraryExW(runtime.client_dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (dll == nullptr) {
    return fail("no se pudo cargar el componente de vista web del sistema (" +
                error_text(text_of(runtime.client_dll), GetLastError()) + ")");
  }
  auto create = reinterpret_cast<CreateEnvironmentFn>(
      reinterpret_cast<void*>(GetProcAddress(dll, kExportName)));
  if (create == nullptr) {
    FreeLibrary(dll);
    return fail("el componente de vista web del sistema no tiene la función " +
                std::string(kExportName) + " (" + text_of(runtime.client_dll) + ")");
  }
  // The DLL is not freed from here on, since the environment's code lives in it. A success code
  // means only that creation has begun; the handler gets the result.
  HRESULT hr = create(true, runtime.kind, user_data_folder, options, handler);
  if (FAILED(hr)) {
    return fail(error_text("el componente de vista web del sistema no pudo crear su entorno",
                           static_cast<std::uint32_t>(hr)));
  }
  return {};
}

}  // namespace qv::shell::win32
