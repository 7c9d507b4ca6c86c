// The toast sender's way to the runtime's classes, counted: each activation goes on
// to the system's own call, or is answered with a chosen fault instead.
#pragma once

#include <windows.h>

#include <optional>

#include "shell/win32/notifications/toast_notifier.h"

namespace qv::test {

struct CountedActivation {
  int factories = 0;
  int instances = 0;
  std::optional<HRESULT> fault;

  shell::win32::RuntimeActivation activation() {
    shell::win32::RuntimeActivation system;
    return {[this, system](HSTRING name, REFIID iid, void** out) {
              ++factories;
              *out = nullptr;
              return fault ? *fault : system.factory(name, iid, out);
            },
            [this, system](HSTRING name, IInspectable** out) {
              ++instances;
              *out = nullptr;
              return fault ? *fault : system.instance(name, out);
            }};
  }
};

}  // namespace qv::test
