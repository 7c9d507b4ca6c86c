/*
 * Checks the desktop entry that starts a program at login: its text and quoting, how it is
 * switched on and off on disk, and which folder holds it. Expected text is compared literally, and
 * then GLib serves as an independent reader: parse_exec decodes the Exec value and launch runs the
 * entry, and both must give back the original argv. Tests that touch the disk build their object
 * with registrar over a fresh TempDir, so they share no files.
 */
#include "shell/linux/xdg_autostart.h"

#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "support/files.h"

namespace qv::shell {
namespace {

namespace fs = std::filesystem;
using test::entries;
using test::read_file;
using test::TempDir;
using test::write_file;

XdgAutostart registrar(const fs::path& dir, const fs::path& exe = "/opt/qorva/qorva-messenger",
                       std::vector<std::string> args = {"--minimized"}) {
  return XdgAutostart(dir, "com.mirtalo.messenger", "Qorva Messenger", exe, std::move(args));
}

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string before set runs, since setenv and unsetenv may invalidate what getenv
    // returned. If the variable was unset, old_ stays empty and the destructor unsets it again.
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }

 private:
  // No value removes the variable, while an empty string sets it to empty; DefaultAutostartDir
  // tests both.
  void set(const std::optional<std::string>& v) {
    if (v) {
      ::setenv(name_, v->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Not a copy: the name must outlive this object, as a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(XdgAutostart, EntryText) {
  TempDir dir;
  auto r = registrar(dir.path() / "autostart");
  EXPECT_EQ(r.entry_path(), dir.path() / "autostart" / "com.mirtalo.messenger.desktop");
  EXPECT_EQ(r.entry_text(),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Qorva Messenger\n"
            "Icon=com.mirtalo.messenger\n"
            "Exec=\"/opt/qorva/qorva-messenger\" --minimized\n"
            "Terminal=false\n");
}

TEST(XdgAutostart, EntryTextEscapesTheValues) {
  // Exec is escaped twice. Quoting turns the backslash of /a\b into two and $ into \$; the key
  // file's own escaping then doubles each backslash, so the file holds four before b and two
  // before $c. Name gets only the second step.
  auto r = XdgAutostart("/x", "id", "Back\\slash\nName", "/a\\b/$c", {"two words", "50%", ""});
  EXPECT_EQ(r.entry_text(),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Back\\\\slash\\nName\n"
            "Icon=id\n"
            "Exec=\"/a\\\\\\\\b/\\\\$c\" \"two words\" 50%% \"\"\n"
            "Terminal=false\n");
}

// This is the quoting layer alone, without the key file's escaping, so a backslash is doubled once
// here and not twice. The result is quoted even for plain or empty input, and % is doubled inside
// the quotes too: the three signs of %f%% become six.
TEST(DesktopExecQuote, EscapesTheReservedCharacters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/usr/bin/app", R"("/usr/bin/app")"},
      {"", R"("")"},
      {"with space", R"("with space")"},
      {R"(q"uote)", R"("q\"uote")"},
      {"back`tick", R"("back\`tick")"},
      {"dollar$HOME", R"("dollar\$HOME")"},
      {R"(back\slash)", R"("back\\slash")"},
      {"100%", R"("100%%")"},
      {"%f%%", R"("%%f%%%%")"},
      {"single'quote;&|<>*?#()~", R"("single'quote;&|<>*?#()~")"},
      {"ñandú", R"("ñandú")"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_quote(c.in), c.out) << c.in;
}

// Launches the entry with GLib's own desktop-file reader and returns the argv the
// program received.
std::vector<std::string> launch(const fs::path& entry, const fs::path& out) {
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
  if (info == nullptr) {
    ADD_FAILURE() << "GLib rejects " << read_file(entry);
    return {};
  }
  GAppLaunchContext* context = g_app_launch_context_new();
  // Passes the output path to the launched program alone, without touching the environment of the
  // test process.
  g_app_launch_context_setenv(context, "QV_ARGV_OUT", out.c_str());
  GPid pid = 0;
  GError* error = nullptr;
  auto got_pid = [](GDesktopAppInfo*, GPid p, gpointer data) { *static_cast<GPid*>(data) = p; };
  // This variant reports the child's pid through got_pid. G_SPAWN_DO_NOT_REAP_CHILD keeps the
  // program a direct child of the test; without it, waitpid below could not collect its exit
  // status.
  gboolean ok = g_desktop_app_info_launch_uris_as_manager(
      info, nullptr, context, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, got_pid, &pid, &error);
  g_object_unref(context);
  g_object_unref(info);
  if (!ok) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return {};
  }
  // Waiting for the exit also means that the output file is complete before it is read.
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::vector<std::string> argv;
  std::string all = read_file(out), arg;
  // The script puts a NUL after each argument, so splitting there keeps an empty argument as an
  // empty string, and the last NUL adds no extra item.
  std::istringstream in(all);
  while (std::getline(in, arg, '\0')) argv.push_back(arg);
  return argv;
}

// The Exec value as a desktop reads it: the key file's string unescaping, then the
// quoting, then the one field code we write ("%%" for "%").
std::vector<std::string> parse_exec(const fs::path& entry) {
  GKeyFile* file = g_key_file_new();
  GError* error = nullptr;
  std::vector<std::string> argv;
  gchar* exec = nullptr;
  gchar** parts = nullptr;
  // Each call undoes one layer: g_key_file_get_string turns four backslashes into two, and
  // g_shell_parse_argv turns those two into one and removes the quotes. The chain stops at the
  // first failure, which has set error, and leaves the later pointers null; g_free and g_strfreev
  // accept that.
  if (!g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, &error) ||
      (exec = g_key_file_get_string(file, "Desktop Entry", "Exec", &error)) == nullptr ||
      !g_shell_parse_argv(exec, nullptr, &parts, &error)) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  } else {
    for (gchar** p = parts; *p != nullptr; ++p) {
      std::string arg;
      for (const char* c = *p; *c != '\0'; ++c) {
        if (*c == '%') {
          if (c[1] != '%') ADD_FAILURE() << "field code left in " << *p;
          // Moves to the second sign of the pair, so that "50%%" gives "50%".
          ++c;
        }
        arg += *c;
      }
      argv.push_back(arg);
    }
  }
  g_strfreev(parts);
  g_free(exec);
  g_key_file_free(file);
  return argv;
}

TEST(XdgAutostart, ExecRoundTripsThroughTheDesktopsOwnParser) {
  // The special characters go into a folder name so that they become part of the program's path. A
  // tab is among them because it can be written, unlike the line breaks that
  // RejectsWhatCannotBeWritten covers.
  const char* folders[] = {
      "plain",
      "with space",
      "q\"uote",
      "dollar$HOME",
      "back`tick`",
      "back\\slash",
      "two\\\\slashes\\",
      "per%cent%f%%",
      "tab\there",
      "single'quote;&|<>*?#()~=",
      "ñandú",
      "all \"`$\\ of them",
      "all \"`$\\% of them",
  };
  const std::vector<std::string> args = {"--minimized", "two words", "50%", "%f",
                                         "$HOME",       "a\\b",      ""};
  for (const char* folder : folders) {
    SCOPED_TRACE(folder);
    TempDir dir;
    const fs::path exe = dir.path() / folder / "run";
    fs::create_directories(exe.parent_path());
    // The script writes its own path and each argument, with a NUL after each, to the file that
    // launch names in QV_ARGV_OUT. NUL is the one byte that an argument cannot contain, so spaces,
    // tabs and quotes need no escaping on the way back.
    write_file(exe,
               "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\0' \"$a\"; done > "
               "\"$QV_ARGV_OUT\"\n");
    fs::permissions(exe, fs::perms::owner_all);

    auto r = registrar(dir.path() / "autostart", exe, args);
    ASSERT_TRUE(r.enable());
    std::vector<std::string> expected = {exe.string()};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(parse_exec(r.entry_path()), expected);
    // GLib's loader looks for the program before undoing "%%", so it refuses a
    // program path with "%" in it; everything else must reach the program intact.
    if (exe.string().find('%') == std::string::npos) {
      EXPECT_EQ(launch(r.entry_path(), dir.path() / "argv"), expected);
    }
  }
}

// The desktop's own reader finds the installed icon's name, as for the desktop entry.
TEST(XdgAutostart, TheDesktopReadsTheInstalledIconsName) {
  TempDir dir;
  // GLib takes only an entry whose program exists.
  const fs::path exe = dir.path() / "qorva-messenger";
  write_file(exe, "#!/bin/sh\n");
  fs::permissions(exe, fs::perms::owner_all);
  auto r = registrar(dir.path() / "autostart", exe);
  ASSERT_TRUE(r.enable());
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(r.entry_path().c_str());
  ASSERT_NE(info, nullptr) << read_file(r.entry_path());
  // The icon belongs to info and the names belong to the icon, so they are used before info is
  // released and are not freed here.
  GIcon* icon = g_app_info_get_icon(G_APP_INFO(info));
  ASSERT_TRUE(icon != nullptr && G_IS_THEMED_ICON(icon)) << read_file(r.entry_path());
  const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
  ASSERT_NE(names[0], nullptr);
  EXPECT_STREQ(names[0], "com.mirtalo.messenger");
  EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "Qorva Messenger");
  g_object_unref(info);
}

TEST(XdgAutostart, RejectsWhatCannotBeWritten) {
  TempDir dir;
  // The lengths 8 and 12 count the NUL in the middle; built from the bare literal, the string
  // would end before it and the case would test an ordinary path or argument.
  struct Case {
    const char* name;
    fs::path exe;
    std::vector<std::string> args;
  } cases[] = {
      {"empty path", "", {"--minimized"}},
      {"newline in path", "/opt/a\nb", {"--minimized"}},
      {"carriage return in path", "/opt/a\rb", {"--minimized"}},
      {"NUL in path", std::string("/opt/a\0b", 8), {"--minimized"}},
      {"newline in argument", "/opt/a", {"--minimized", "x\ny"}},
      {"NUL in argument", "/opt/a", {std::string("--mini\0mized", 12)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = registrar(dir.path() / "autostart", c.exe, c.args);
    auto result = r.enable();
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().empty());
    // The values must be checked before anything is created: a refused enable leaves not even the
    // folder behind.
    EXPECT_FALSE(fs::exists(dir.path() / "autostart"));
  }
}

TEST(XdgAutostart, EnableCreatesTheFolderAndOneEntry) {
  TempDir dir;
  const auto folder = dir.path() / "config" / "autostart";
  auto r = registrar(folder);
  // The fallback given to value_or is the wrong answer on purpose, so that an error fails the
  // check just as a wrong result does. The other is_enabled checks do the same.
  EXPECT_EQ(r.is_enabled().value_or(true), false);

  // With the mask cleared, the folders show the very mode that enable asked for. Under a common
  // mask of 022, a request for 0777 would also end up as 0755 and pass unnoticed. The mask is
  // restored before the first assertion that could leave the test.
  const mode_t old_mask = ::umask(0);
  auto first = r.enable();
  ::umask(old_mask);
  ASSERT_TRUE(first) << first.error();
  for (const auto& d : {dir.path() / "config", folder}) {
    struct stat st {};
    ASSERT_EQ(::stat(d.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << d;
  }
  // Enabling again over an existing entry must succeed, and the listing below shows that neither
  // call leaves a temporary file in the folder.
  ASSERT_TRUE(r.enable());
  EXPECT_EQ(entries(folder), std::vector<std::string>{"com.mirtalo.messenger.desktop"});
  EXPECT_EQ(read_file(r.entry_path()), r.entry_text());
  EXPECT_EQ(r.is_enabled().value_or(false), true);
}

TEST(XdgAutostart, DisabledMarks) {
  // Ends with a line end and has a single group, so a line appended to it belongs to [Desktop
  // Entry].
  const std::string clean = registrar("/x").entry_text();
  // An entry counts as enabled unless a mark says otherwise, so even an empty file does. Key and
  // value must match exactly, case included, though blanks around them are ignored. The last value
  // within [Desktop Entry] decides: Hidden=true followed by Hidden=false is enabled, but a
  // Hidden=false under [Other] does not undo the mark.
  struct Case {
    const char* name;
    std::string text;
    bool enabled;
  } cases[] = {
      {"clean", clean, true},
      {"Hidden", clean + "Hidden=true\n", false},
      {"GNOME key off", clean + "X-GNOME-Autostart-enabled=false\n", false},
      {"trailing blanks", clean + "Hidden=true \t\n", false},
      {"blanks around the equals sign", clean + "Hidden = true\n", false},
      {"last line without a line end", clean + "X-GNOME-Autostart-enabled=false", false},
      {"Hidden false", clean + "Hidden=false\n", true},
      {"GNOME key on", clean + "X-GNOME-Autostart-enabled=true\n", true},
      {"later value wins", clean + "Hidden=true\nHidden=false\n", true},
      {"key case differs", clean + "hidden=true\n", true},
      {"localised key", clean + "Hidden[es]=true\n", true},
      {"value case differs", clean + "Hidden=True\n", true},
      {"comment", clean + "# Hidden=true\n", true},
      {"other group", clean + "[Desktop Action x]\nHidden=true\n", true},
      {"mark before another group", "[Desktop Entry]\nHidden=true\n[Other]\nHidden=false\n", false},
      {"empty file", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto r = registrar(dir.path());
    write_file(r.entry_path(), c.text);
    auto enabled = r.is_enabled();
    ASSERT_TRUE(enabled) << enabled.error();
    EXPECT_EQ(enabled.value(), c.enabled);

    // Turning on writes a clean entry, whatever was there.
    ASSERT_TRUE(r.enable());
    EXPECT_EQ(read_file(r.entry_path()), clean);
    // The answer kept from the earlier is_enabled call, false for several cases, must not outlive
    // the write.
    EXPECT_EQ(r.is_enabled().value_or(false), true);
  }
}

// The answer is kept between calls; an edit from outside that keeps the file, its size
// and (file times being coarse) its times must still be seen.
TEST(XdgAutostart, AnEntryEditedInPlaceAtTheSameSizeIsReadAgain) {
  TempDir dir;
  auto r = registrar(dir.path());
  const std::string clean = r.entry_text();
  // Truncating and writing the same path keeps the same file, where a rename would bring in a new
  // one. The stream closes on return, so the text is on disk before the next is_enabled.
  auto rewrite_in_place = [&](const std::string& text) {
    std::ofstream out(r.entry_path(), std::ios::binary | std::ios::trunc);
    out << text;
  };
  rewrite_in_place(clean + "Hidden=true\n");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(r.is_enabled().value_or(true), false);
    // "nope" has four letters like "true", so the size does not change, and since it is not
    // exactly "true" the entry counts as enabled.
    rewrite_in_place(clean + "Hidden=nope\n");
    EXPECT_EQ(r.is_enabled().value_or(false), true);
    rewrite_in_place(clean + "Hidden=true\n");
  }
  // Replaced by a rename, and removed.
  write_file(dir.path() / "new.desktop", clean);
  std::filesystem::rename(dir.path() / "new.desktop", r.entry_path());
  EXPECT_EQ(r.is_enabled().value_or(false), true);
  std::filesystem::remove(r.entry_path());
  EXPECT_EQ(r.is_enabled().value_or(true), false);
}

TEST(XdgAutostart, DisableRemovesTheEntry) {
  TempDir dir;
  auto r = registrar(dir.path() / "autostart");
  // Disabling asks for a state and not for a deletion, so it succeeds when the folder or the entry
  // is already missing.
  EXPECT_TRUE(r.disable()) << "missing folder";
  ASSERT_TRUE(r.enable());
  write_file(dir.path() / "autostart" / "other.desktop", "[Desktop Entry]\n");
  ASSERT_TRUE(r.disable());
  // Only its own entry goes; the folder and the entries of other programs stay.
  EXPECT_EQ(entries(dir.path() / "autostart"), std::vector<std::string>{"other.desktop"});
  EXPECT_EQ(r.is_enabled().value_or(true), false);
  EXPECT_TRUE(r.disable()) << "missing entry";
}

TEST(XdgAutostart, AFolderInPlaceOfTheEntryIsAFailure) {
  TempDir dir;
  auto r = registrar(dir.path());
  // The inner folder makes the entry a directory that is not empty, which a plain remove cannot
  // delete, so disable has to fail too.
  fs::create_directories(r.entry_path() / "inside");
  auto enabled = r.is_enabled();
  EXPECT_FALSE(enabled);
  auto on = r.enable();
  ASSERT_FALSE(on);
  EXPECT_NE(on.error().find("Is a directory"), std::string::npos) << on.error();
  auto off = r.disable();
  ASSERT_FALSE(off);
  EXPECT_NE(off.error().find(r.entry_path().string()), std::string::npos) << off.error();
  EXPECT_TRUE(fs::is_directory(r.entry_path() / "inside"));
  // The failed enable must not leave a temporary file next to the entry.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"com.mirtalo.messenger.desktop"});
}

TEST(XdgAutostart, AFileInPlaceOfTheFolderFailsToEnable) {
  TempDir dir;
  // A plain file stands where a parent folder should be, so nothing can exist below it. Enabling
  // must fail with the system's message, while is_enabled and disable treat this as a missing
  // entry: not enabled, and nothing to remove.
  write_file(dir.path() / "config", "x");
  auto r = registrar(dir.path() / "config" / "autostart");
  auto on = r.enable();
  ASSERT_FALSE(on);
  EXPECT_NE(on.error().find("Not a directory"), std::string::npos) << on.error();
  EXPECT_EQ(r.is_enabled().value_or(true), false);
  EXPECT_TRUE(r.disable());
}

TEST(DefaultAutostartDir, FollowsTheConfigHome) {
  // An XDG_CONFIG_HOME that is unset, empty or relative is passed over for .config under HOME. If
  // HOME is also unset, empty or relative, the result is an empty path and not one relative to the
  // working directory.
  struct Case {
    std::optional<std::string> config_home, home;
    fs::path expected;
  } cases[] = {
      {"/cfg", "/home/u", "/cfg/autostart"},
      {std::nullopt, "/home/u", "/home/u/.config/autostart"},
      {"", "/home/u", "/home/u/.config/autostart"},
      {"relative/cfg", "/home/u", "/home/u/.config/autostart"},
      {std::nullopt, std::nullopt, ""},
      {std::nullopt, "", ""},
      {"relative", "relative-home", ""},
  };
  for (const auto& c : cases) {
    ScopedEnv config("XDG_CONFIG_HOME", c.config_home);
    ScopedEnv home("HOME", c.home);
    // The variables differ in each round, so the function has to read the environment on every
    // call and cannot keep its first answer.
    EXPECT_EQ(default_autostart_dir(), c.expected)
        << c.config_home.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

}  // namespace
}  // namespace qv::shell
