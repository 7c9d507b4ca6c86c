// The program's shortcut in the user's Start-menu Programs folder. Windows shows a
// desktop program's toasts only when such a shortcut carries the program's application
// user model ID, so start-up makes sure one exists, points at the running program and
// carries that ID. The program never removes it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "shell/result.h"

namespace qv::shell::win32 {

// What a shortcut should hold.
struct ShortcutTarget {
  std::wstring program;         // full path of the program it starts
  std::wstring working_folder;  // the folder it starts in
  std::wstring app_id;          // System.AppUserModel.ID
};

// What an existing shortcut was read to hold. app_id is none when the link's property
// store cannot be read at all (Wine keeps none), "" when it holds no ID.
struct ShortcutFound {
  std::wstring program;
  std::wstring working_folder;
  std::optional<std::wstring> app_id;
};

enum class ShortcutChange { Created, Repaired, Unchanged };

// Whether found already does what wanted asks. Paths compare as Windows compares
// them (case aside); an ID that cannot be read counts as right, since writing the
// shortcut again could not make it readable either.
bool shortcut_is_right(const ShortcutFound& found, const ShortcutTarget& wanted);

// The shortcut at link, or a failure when there is none or it is not a shortcut.
Result<ShortcutFound> read_shortcut(const std::filesystem::path& link);

// Creates the shortcut at link when missing, writes it again when it differs from
// wanted, leaves it alone otherwise. Written to a temporary name beside it and moved
// over it, so a crash leaves the old shortcut or the new one, never half of one.
// Needs COM on the calling thread.
Result<ShortcutChange> ensure_shortcut(const std::filesystem::path& link,
                                       const ShortcutTarget& wanted);

// "<product name>.lnk" in the user's Start-menu Programs folder, pointing at the
// running program, started in its folder, carrying identifier as its ID.
Result<ShortcutChange> ensure_start_menu_shortcut(const std::string& product_name,
                                                  const std::string& identifier);

}  // namespace qv::shell::win32
