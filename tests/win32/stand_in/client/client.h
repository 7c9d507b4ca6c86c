// A stand-in for the web view runtime's client DLL (qv_fake_client.dll): it exports
// the entry point the loader calls and keeps what the last call was handed.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include <cstdint>
#include <string>

namespace qv::test {

struct FakeClientCall {
  int calls = 0;
  bool flag = false;
  std::int32_t kind = -1;
  bool user_data_folder_given = false;
  wchar_t user_data_folder[MAX_PATH] = {};
  IUnknown* options = nullptr;
  void* handler = nullptr;
};

// Exported under these names, beside the entry point.
using RecordedCallFn = const FakeClientCall* (*)();
inline constexpr char kRecordedCall[] = "qv_fake_client_call";
// What the entry point returns from now on (S_OK until told).
using AnswerWithFn = void (*)(HRESULT);
inline constexpr char kAnswerWith[] = "qv_fake_client_answer";

// What the loaded copy of the stand-in at `dll` was handed; null when it is not loaded.
inline const FakeClientCall* recorded_call(const std::wstring& dll) {
  HMODULE module = GetModuleHandleW(dll.c_str());
  if (module == nullptr) return nullptr;
  auto recorded = reinterpret_cast<RecordedCallFn>(
      reinterpret_cast<void*>(GetProcAddress(module, kRecordedCall)));
  return recorded != nullptr ? recorded() : nullptr;
}

}  // namespace qv::test
