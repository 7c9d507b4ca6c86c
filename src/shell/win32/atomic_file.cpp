#include "shell/atomic_file.h"

#include <windows.h>

#include <atomic>
#include <random>

#include "shell/temp_files.h"
#include "shell/win32/os/wide.h"

namespace qv::shell {
namespace {

std::wstring temp_name(const std::wstring& base) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 rng{std::random_device{}()};
  auto target = win32::narrow(base).value_or("file");
  return win32::widen(
             temp_file_name(target, current_pid(), counter++, static_cast<std::uint32_t>(rng())))
      .value_or(L".tmp");
}

}  // namespace

bool process_alive(std::uint64_t pid) {
  if (pid == 0 || pid > 0xFFFFFFFFu) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

std::uint64_t current_pid() {
  return GetCurrentProcessId();
}

Result<void> write_file_atomically(const std::filesystem::path& path, const std::string& bytes) {
  const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const auto temp = dir / temp_name(path.filename().wstring());
  const std::string where = win32::narrow(path.wstring()).value_or("?");

  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return fail(
        win32::error_text("no se pudo crear el archivo temporal de " + where, GetLastError()));
  }
  auto discard = [&](const std::string& what, DWORD err) -> Result<void> {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    DeleteFileW(temp.c_str());
    return fail(win32::error_text(what + " " + where, err));
  };

  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(file, p, chunk, &written, nullptr)) {
      return discard("no se pudo escribir", GetLastError());
    }
    p += written;
    left -= written;
  }
  if (!FlushFileBuffers(file)) return discard("no se pudo volcar a disco", GetLastError());
  CloseHandle(file);
  file = INVALID_HANDLE_VALUE;
  // Write-through: the rename has reached the disk when the call returns.
  if (!MoveFileExW(temp.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return discard("no se pudo reemplazar", GetLastError());
  }
  return {};
}

}  // namespace qv::shell
