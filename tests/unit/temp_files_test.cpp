/*
 * Checks how the temporary files of interrupted writes are named, recognised and removed. A name
 * carries the target, the writer's process id, a counter and a random part, and clean-up uses the
 * id to tell leftovers from files still being written. The tests fill a temporary folder with near
 * misses and compare what remains. A caller-supplied predicate decides which processes count as
 * alive, so the results do not depend on the machine.
 */
#include "shell/temp_files.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "shell/atomic_file.h"
#include "support/files.h"

namespace qv::shell {
namespace {

namespace fs = std::filesystem;
using test::entries;
using test::TempDir;
using test::write_file;

// The last part is lowercase hex, so 0xbeef ends the name as beef. A target that already begins
// with a dot does not get a second one.
TEST(TempFileName, OneLeadingDotWhateverTheTarget) {
  EXPECT_EQ(temp_file_name(".window-state.json", 42, 7, 0xbeef),
            ".window-state.json.tmp-42-7-beef");
  EXPECT_EQ(temp_file_name("autostart-default", 42, 0, 0), ".autostart-default.tmp-42-0-0");
}

TEST(StaleTempFiles, OnlyTheGoneWritersTemporaryFilesAreRemoved) {
  TempDir dir;
  // The predicate below reports only this id as alive, so 4000001 stands for a writer that is
  // gone.
  const std::uint64_t running = 4000002;
  const std::string self = std::to_string(current_pid());
  for (const char* name : {
           ".window-state.json",                   // the target itself
           "autostart-default",                    // a marker
           "window-state.json.tmp-4000001-0-ab",   // not hidden: not one of ours
           ".window-state.json.tmp-4000001-x-ab",  // counter not a number
           ".window-state.json.tmp-4000001-0-AB",  // not our hex
           ".window-state.json.tmp-4000001-0",     // no random part
           ".window-state.json.tmp-4000002-3-ff",  // its writer still runs
       }) {
    write_file(dir.path() / name, "x");
  }
  // The predicate would call this process dead as well, yet its file must stay: clean-up has to
  // spare its own id without relying on the predicate.
  write_file(dir.path() / (".window-state.json.tmp-" + self + "-0-1"), "x");
  write_file(dir.path() / ".window-state.json.tmp-4000001-0-ab", "{");
  write_file(dir.path() / "..window-state.json.tmp-4000001-12-9f3", "{");  // earlier naming
  write_file(dir.path() / ".tray-hint-shown.tmp-4000001-1-0", "");
  // The name fits the pattern, but a folder is not a temporary file and is kept.
  fs::create_directory(dir.path() / ".folder.tmp-4000001-0-0");

  auto alive = [&](std::uint64_t pid) { return pid == running; };
  EXPECT_EQ(remove_stale_temp_files(dir.path(), alive), 3);
  std::vector<std::string> kept{
      ".folder.tmp-4000001-0-0",
      ".window-state.json",
      ".window-state.json.tmp-" + self + "-0-1",
      ".window-state.json.tmp-4000001-0",
      ".window-state.json.tmp-4000001-0-AB",
      ".window-state.json.tmp-4000001-x-ab",
      ".window-state.json.tmp-4000002-3-ff",
      "autostart-default",
      "window-state.json.tmp-4000001-0-ab",
  };
  // Where the name with this process's id belongs depends on its digits, so the expected list is
  // sorted at run time.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(entries(dir.path()), kept);
}

// In a folder other programs write to, only the named file's leftovers go.
TEST(StaleTempFiles, WithATargetOnlyItsOwnGo) {
  TempDir dir;
  // Both the one-dot and the two-dot form of app.desktop go. The target must match as a whole, so
  // app.desktop.old is kept although it begins the same way.
  for (const char* name :
       {".app.desktop.tmp-4000001-0-a", "..app.desktop.tmp-4000001-1-b",
        ".other.desktop.tmp-4000001-0-a", ".app.desktop.old.tmp-4000001-0-a", ".app.desktop"}) {
    write_file(dir.path() / name, "x");
  }
  EXPECT_EQ(remove_stale_temp_files(
                dir.path(), [](std::uint64_t) { return false; }, "app.desktop"),
            2);
  EXPECT_EQ(entries(dir.path()),
            (std::vector<std::string>{".app.desktop", ".app.desktop.old.tmp-4000001-0-a",
                                      ".other.desktop.tmp-4000001-0-a"}));
}

TEST(StaleTempFiles, AMissingFolderIsNothingToDo) {
  TempDir dir;
  EXPECT_EQ(remove_stale_temp_files(dir.path() / "none"), 0);
}

TEST(ProcessAlive, ThisProcessRunsAndAnImpossibleIdDoesNot) {
  EXPECT_TRUE(process_alive(current_pid()));
  EXPECT_FALSE(process_alive(0));
  // This value does not fit in 32 bits and would become 0 if it were cut down to them, so the
  // check has to be made on the full number.
  EXPECT_FALSE(process_alive(std::uint64_t{1} << 40));
}

}  // namespace
}  // namespace qv::shell
