// Registers the fake web view runtime as the user's installed runtime: the value
// the loader reads (HKCU, the runtime client's state key, 32-bit view) names the
// fake's version folder in the build tree. For tests, in their own Wine prefix.
#pragma once

#include <string>

namespace qv::test {

// The fake's version folder as a Windows path (Z:\...\143.0.3650.58).
std::wstring fake_runtime_folder();

// Writes the value; false when the registry refuses it.
bool register_fake_runtime();
// The same value naming another version folder (an old or a damaged install).
bool register_runtime_folder(const std::wstring& folder);
// Removes it again, so later tests see a prefix without a runtime.
void unregister_fake_runtime();

}  // namespace qv::test
