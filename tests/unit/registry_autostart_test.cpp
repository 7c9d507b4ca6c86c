/*
 * Exercises automatic start through the Windows registry without touching a real one:
 * RegistryAutostart works on a MemoryRegistry, which can deny writes to the machine root, make a
 * chosen operation fail with a given code and list the calls made. Some tests cover the command
 * line and its UTF-16LE bytes; others cover enable, disable and is_enabled across two roots, LM
 * and CU, and two keys, one for the run value and one for the approval value. A test plants state
 * with put and create_key, lets autostart act, and reads the raw values back.
 */
#include "shell/win32/autostart/registry_autostart.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/memory_registry.h"

namespace qv::shell {
namespace {

using test::MemoryRegistry;
using Op = MemoryRegistry::Op;
using Deny = MemoryRegistry::Deny;
using Bytes = std::vector<std::uint8_t>;

constexpr RegistryRoot LM = RegistryRoot::LocalMachine;
constexpr RegistryRoot CU = RegistryRoot::CurrentUser;
const std::string kRun(kRunKey);
const std::string kApproval(kApprovalKey);
// kNotText in AskReadsTheRunValue spells this name out, so both must change together.
const std::string kName = "Qorva Messenger";
// The path has spaces, so the command line depends on the quotes around it. kRunData repeats it by
// hand in UTF-16, and a change here needs one there.
const std::string kExe = R"(C:\Program Files\Qorva Messenger\qorva-messenger.exe)";

const char* root_name(RegistryRoot root) {
  return root == LM ? "HKLM" : "HKCU";
}

RegistryRoot other(RegistryRoot root) {
  return root == LM ? CU : LM;
}

// UTF-16LE bytes of a literal, without a terminating zero.
Bytes le(std::u16string_view s) {
  // Low byte first: U+20AC becomes AC 20. Units are taken one by one and not validated, so a
  // surrogate pair gives four bytes.
  Bytes out;
  for (char16_t u : s) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return out;
}

// One UTF-16 zero is two bytes. Applied twice, it ends a string list, as the MultiString value in
// AskReadsTheRunValue needs.
Bytes with_zero(Bytes b) {
  b.push_back(0);
  b.push_back(0);
  return b;
}

// The run value's data for kExe and "--minimized", written out by hand.
const Bytes kRunData =
    with_zero(le(uR"("C:\Program Files\Qorva Messenger\qorva-messenger.exe" --minimized)"));
// What enable writes. is_enabled looks at the last eight bytes, which are zero here, so nothing
// marks the entry as disabled.
const Bytes kEnabledForm = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Reads as disabled because of the nonzero bytes among the last eight; the first four play no part
// in that answer.
const Bytes kDisabledForm = {3, 0, 0, 0, 0x5a, 0x1c, 0x9e, 0x3b, 0x41, 0x6f, 0xda, 0x01};
// Also reads as enabled, but its first byte differs from kEnabledForm, so a test can tell an
// untouched approval value from one that enable rewrote.
const Bytes kOtherPassingForm = {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// reg must stay declared before autostart, since members are initialized in that order and
// autostart is built on reg. Both work on the same registry: what autostart writes is what run and
// approval read back.
struct Machine {
  MemoryRegistry reg;
  RegistryAutostart autostart{reg, kName, kExe, {"--minimized"}};

  std::optional<RegistryValue> run(RegistryRoot root) const { return reg.get(root, kRun, kName); }
  std::optional<RegistryValue> approval(RegistryRoot root) const {
    return reg.get(root, kApproval, kName);
  }
};

// ASSERT_TRUE leaves only this helper, before got is dereferenced; the calling test carries on
// after a missing value.
void expect_value(const std::optional<RegistryValue>& got, RegistryType type, const Bytes& data) {
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->type, type);
  EXPECT_EQ(got->data, data);
}

// The C runtime's splitting of a command line: the program name up to its closing
// quote, then arguments with 2n backslashes + quote -> n backslashes and a quote
// toggle, 2n+1 backslashes + quote -> n backslashes and a literal quote.
std::vector<std::string> split_command_line(const std::string& line) {
  std::vector<std::string> argv;
  std::size_t i = 0;
  std::string program;
  if (i < line.size() && line[i] == '"') {
    // Backslashes escape nothing here, so the path runs to the next quote as it stands. Without a
    // closing quote, close is npos and the program takes the rest of the line.
    std::size_t close = line.find('"', 1);
    program = line.substr(1, close - 1);
    i = close == std::string::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') program += line[i++];
  }
  argv.push_back(program);
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Tested after the blanks are skipped, so blanks at the end of the line add no empty argument.
    if (i == line.size()) break;
    std::string arg;
    // Quotes switch this on and off, even in the middle of an argument, and are not copied. That
    // is how "" becomes an empty argument: two toggles, no character, and the push after the loop.
    bool quoted = false;
    while (i < line.size()) {
      char c = line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        // The meaning of a run of backslashes hangs on what follows it. In a\\\"b the run is 3
        // before a quote: 3 / 2 = 1 backslash is kept and, 3 being odd, the quote is literal and
        // skipped. After an even run the quote stays at i, and the next pass handles it as a bare
        // one.
        std::size_t n = 0;
        for (; i < line.size() && line[i] == '\\'; ++i) ++n;
        if (i < line.size() && line[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(n, '\\');
        }
      } else if (c == '"') {
        // A doubled quote inside quotes stands for one literal quote, and the quoted part goes on.
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += c;
        ++i;
      }
    }
    argv.push_back(arg);
  }
  return argv;
}

TEST(RegistryCommandLine, QuotesThePathAndTheArguments) {
  struct Case {
    std::string exe;
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {kExe,
       {"--minimized"},
       R"("C:\Program Files\Qorva Messenger\qorva-messenger.exe" --minimized)"},
      {R"("C:\Qorva\q.exe")", {"--minimized"}, R"("C:\Qorva\q.exe" --minimized)"},
      {R"(C:\Qorva\q.exe)", {}, R"("C:\Qorva\q.exe")"},
      {"q.exe", {"two words"}, R"("q.exe" "two words")"},
      {"q.exe", {"tab\there"}, "\"q.exe\" \"tab\there\""},
      {"q.exe", {R"(say "hi")"}, R"("q.exe" "say \"hi\"")"},
      {"q.exe", {R"(a"b)"}, R"("q.exe" "a\"b")"},
      {"q.exe", {R"(a\"b)"}, R"("q.exe" "a\\\"b")"},
      {"q.exe", {R"(a\\"b)"}, R"("q.exe" "a\\\\\"b")"},
      {"q.exe", {R"(C:\my dir\)"}, R"("q.exe" "C:\my dir\\")"},
      {"q.exe", {R"(C:\my dir\\)"}, R"("q.exe" "C:\my dir\\\\")"},
      {"q.exe", {R"(a\\b c)"}, R"("q.exe" "a\\b c")"},
      {"q.exe", {R"(C:\dir\)"}, R"("q.exe" C:\dir\)"},
      {"q.exe", {""}, R"("q.exe" "")"},
      {"q.exe", {"--minimized", "-x", "ñandú"}, R"("q.exe" --minimized -x ñandú)"},
  };
  for (const auto& c : cases) {
    auto line = startup_command_line(c.exe, c.args);
    ASSERT_TRUE(line) << c.exe << ": " << line.error();
    EXPECT_EQ(line.value(), c.line) << c.exe;
  }
}

// Checks the quoting by its effect: whatever form was chosen for an argument, splitting the line
// must give back the program and the same arguments in order.
TEST(RegistryCommandLine, SplitsBackIntoTheSameArguments) {
  const std::vector<std::string> args = {
      "--minimized", "two words", "tab\there",   R"(say "hi")",   R"(\)", R"(\\)",
      R"(\")",       R"(a\"b\\)", R"("quoted")", R"(C:\my dir\)", "",     R"(x\\\"y z)",
  };
  auto line = startup_command_line(kExe, args);
  ASSERT_TRUE(line) << line.error();
  std::vector<std::string> expected = {kExe};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(split_command_line(line.value()), expected) << line.value();
}

// One pair of quotes around the path is allowed for before it is judged, so "" counts as empty,
// and a doubled pair still has quotes inside. A quote at one end only is refused. The path is
// judged before the arguments: in the last row both are bad and the path's message comes back.
TEST(RegistryCommandLine, RefusesBadPathsAndArguments) {
  const std::string kBadPath =
      "app_path must be nonempty and contain no embedded quotes or NUL characters";
  const std::string kBadArgs = "startup arguments cannot contain NUL characters";
  using namespace std::string_literals;
  // The s suffix keeps the characters after an embedded NUL; a plain literal would end the
  // std::string there and the row would test nothing.
  struct Case {
    std::string exe;
    std::vector<std::string> args;
    const std::string& text;
  } cases[] = {
      {"", {"--minimized"}, kBadPath},
      {R"("")", {"--minimized"}, kBadPath},
      {R"(")", {"--minimized"}, kBadPath},
      {R"(C:\Qorva "1"\q.exe)", {"--minimized"}, kBadPath},
      {R"("C:\Qorva\q.exe)", {"--minimized"}, kBadPath},
      {R"(C:\Qorva\q.exe")", {"--minimized"}, kBadPath},
      {R"(""C:\Qorva\q.exe"")", {"--minimized"}, kBadPath},
      {"C:\\Qorva\0\\q.exe"s, {"--minimized"}, kBadPath},
      {"C:\\Qorva\\q.exe", {"--mini\0mized"s}, kBadArgs},
      {"C:\\Qorva\\q.exe", {"--minimized", "\0"s}, kBadArgs},
      {"", {"\0"s}, kBadPath},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    auto line = startup_command_line(c.exe, c.args);
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error(), c.text);

    // enable must give the same message and make no registry call at all, so a bad path or
    // argument cannot leave a half-made entry.
    MemoryRegistry reg;
    RegistryAutostart autostart(reg, kName, c.exe, c.args);
    auto on = autostart.enable();
    ASSERT_FALSE(on);
    EXPECT_EQ(on.error(), c.text);
    EXPECT_TRUE(reg.calls().empty());
  }
}

// The text has to become UTF-16 to be stored: the byte FF cannot occur in UTF-8, and C3 needs a
// second byte after it. The failure comes before the first registry call, and path and arguments
// share one message.
TEST(RegistryAutostart, RefusesTextThatIsNotUtf8) {
  struct Case {
    std::string exe;
    std::vector<std::string> args;
  } cases[] = {
      {"C:\\Qorva\\q\xFF.exe", {"--minimized"}},
      {"C:\\Qorva\\q.exe", {"--minimized", "\xC3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    MemoryRegistry reg;
    RegistryAutostart autostart(reg, kName, c.exe, c.args);
    auto on = autostart.enable();
    ASSERT_FALSE(on);
    EXPECT_EQ(on.error(), "la ruta del programa o sus argumentos no son texto UTF-8 válido");
    EXPECT_TRUE(reg.calls().empty());
  }
}

// A character beyond U+FFFF takes two units. For U+1F600, 0x1F600 - 0x10000 = 0xF600; its upper
// ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00, stored as 3D D8 00 DE. U+FFFD is
// ordinary text here, not a sign of failed decoding.
TEST(RegistryUtf16, EncodesWithTheTerminatingZeroAndDecodesBack) {
  struct Case {
    std::string text;
    Bytes data;
  } cases[] = {
      {"", {0, 0}},
      {"a", {'a', 0, 0, 0}},
      {"ñ", {0xF1, 0, 0, 0}},
      {"€", {0xAC, 0x20, 0, 0}},
      {"\xEF\xBF\xBD", {0xFD, 0xFF, 0, 0}},
      {"😀", {0x3D, 0xD8, 0x00, 0xDE, 0, 0}},
      {"\xF4\x8F\xBF\xBF", {0xFF, 0xDB, 0xFF, 0xDF, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_utf16le_z(c.text), c.data);
    EXPECT_EQ(from_utf16le(c.data), c.text);
    // Data written without its terminating zero reads the same.
    EXPECT_EQ(from_utf16le(Bytes(c.data.begin(), c.data.end() - 2)), c.text);
  }
}

// Both directions answer nullopt instead of putting U+FFFD in place of what is wrong, so bad text
// is refused rather than altered.
TEST(RegistryUtf16, RejectsInvalidText) {
  const Bytes bad_utf16[] = {
      {0x61},                          // odd length
      {0x61, 0, 0},                    // odd length after the zero
      {0x3D, 0xD8},                    // high surrogate alone
      {0x3D, 0xD8, 0, 0},              // high surrogate before the terminator
      {0x3D, 0xD8, 0x61, 0},           // high surrogate before a letter
      {0x3D, 0xD8, 0x3D, 0xD8, 0, 0},  // two high surrogates
      {0x00, 0xDE, 0, 0},              // low surrogate alone
      {0x00, 0xDE, 0x3D, 0xD8},        // pair in the wrong order
  };
  for (const auto& b : bad_utf16)
    EXPECT_EQ(from_utf16le(b), std::nullopt) << ::testing::PrintToString(b);

  // Each entry is read as a C string, so none may hold a zero byte. Overlong means longer than the
  // character needs: C0 AF carries the bits of 0x2F, a slash, which has a one-byte form.
  const char* bad_utf8[] = {
      "\x80",              // continuation byte first
      "a\xC3",             // cut short
      "\xE2\x82",          // cut short
      "\xC0\xAF",          // overlong
      "\xE0\x80\xAF",      // overlong
      "\xED\xA0\x80",      // encoded surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xF8\x88\x80\x80\x80",
      "\xC3\x28",  // bad continuation
  };
  for (const char* s : bad_utf8)
    EXPECT_EQ(to_utf16le_z(s), std::nullopt) << ::testing::PrintToString(s);
}

// enable tries the machine root first and turns to the user's when access is denied, whether it is
// opening the key or writing the value that fails. A missing Run key is created. A missing
// approval key is not, and the approval value is written only where that key already exists.
TEST(RegistryAutostart, TurnOnWritesWhereTheProcessMay) {
  struct Case {
    const char* name;
    Deny deny;
    bool machine_run_key;
    bool machine_approval_key;
    bool user_approval_key;
    RegistryRoot where;
  } cases[] = {
      {"administrator", Deny::Nothing, true, true, true, LM},
      {"administrator, no keys yet", Deny::Nothing, false, false, false, LM},
      {"administrator, approval key only for the user", Deny::Nothing, true, false, true, LM},
      {"user, opens denied", Deny::OpensForWrite, true, true, true, CU},
      {"user, writes denied", Deny::Writes, true, true, true, CU},
      {"user, no machine Run key", Deny::OpensForWrite, false, true, true, CU},
      {"user, writes denied, no machine Run key", Deny::Writes, false, true, true, CU},
      {"user, no approval keys", Deny::OpensForWrite, true, false, false, CU},
      {"user, approval key only machine-wide", Deny::Writes, true, true, false, CU},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    if (c.machine_run_key) m.reg.create_key(LM, kRun);
    if (c.machine_approval_key) m.reg.create_key(LM, kApproval);
    if (c.user_approval_key) m.reg.create_key(CU, kApproval);
    m.reg.deny_local_machine(c.deny);

    ASSERT_TRUE(m.autostart.enable());
    expect_value(m.run(c.where), RegistryType::String, kRunData);
    EXPECT_EQ(m.reg.value_count(c.where, kRun), 1u);
    EXPECT_EQ(m.run(other(c.where)), std::nullopt);
    // Only the approval key in the root that took the run value counts: if the machine has one and
    // the user does not, a registration for the user writes no approval value.
    const bool approval_key = c.where == LM ? c.machine_approval_key : c.user_approval_key;
    if (approval_key) {
      expect_value(m.approval(c.where), RegistryType::Binary, kEnabledForm);
    } else {
      EXPECT_FALSE(m.reg.has_key(c.where, kApproval));
    }
    EXPECT_EQ(m.approval(other(c.where)), std::nullopt);
    auto on = m.autostart.is_enabled();
    ASSERT_TRUE(on) << on.error();
    EXPECT_TRUE(on.value());
  }
}

// An entry is off when the approval data has at least eight bytes and one of its last eight is
// nonzero. Nine bytes with just the first set are therefore on, since that byte lies outside the
// last eight, while the same byte at the start of eight turns the entry off. Shorter data, even
// empty, cannot turn it off.
TEST(RegistryAutostart, AskHonoursTheDisabledMarkWhoeverWroteIt) {
  struct Case {
    const char* name;
    Bytes data;
    bool on;
  } cases[] = {
      {"enabled form", kEnabledForm, true},
      {"disabled with a time stamp", kDisabledForm, false},
      {"one bit in the last byte", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, false},
      {"one bit at the start of the last eight", {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, false},
      {"only the first four bytes set", {3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"seven bytes, none zero", {3, 1, 1, 1, 1, 1, 1}, true},
      {"eight zero bytes", {0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"eight bytes, the first set", {1, 0, 0, 0, 0, 0, 0, 0}, false},
      {"eight bytes, the last set", {0, 0, 0, 0, 0, 0, 0, 1}, false},
      {"nine bytes, the first set", {1, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"empty", {}, true},
  };
  for (const auto& c : cases) {
    // Covers the four pairings of roots: a mark in either root switches off a run value in either
    // root, so the two need not sit together.
    for (RegistryRoot run_root : {LM, CU}) {
      for (RegistryRoot approval_root : {LM, CU}) {
        SCOPED_TRACE(std::string(c.name) + ", run value " + root_name(run_root) +
                     ", approval value " + root_name(approval_root));
        Machine m;
        m.reg.put(run_root, kRun, kName, RegistryType::String, kRunData);
        // Both approval keys exist but one holds the value; the empty one must read as no mark and
        // not hide the other.
        m.reg.create_key(LM, kApproval);
        m.reg.create_key(CU, kApproval);
        m.reg.put(approval_root, kApproval, kName, RegistryType::Binary, c.data);
        auto on = m.autostart.is_enabled();
        ASSERT_TRUE(on) << on.error();
        EXPECT_EQ(on.value(), c.on);
      }
    }
  }
}

TEST(RegistryAutostart, TurningOnAgainRewritesTheEntryAndClearsTheMark) {
  Machine m;
  // The denial sends enable to the user's root, where the old path and the disabled mark are
  // planted.
  m.reg.deny_local_machine(Deny::OpensForWrite);
  m.reg.create_key(LM, kRun);
  m.reg.put(CU, kRun, kName, RegistryType::String,
            with_zero(le(uR"("C:\Old place\qorva-messenger.exe" --minimized)")));
  m.reg.put(CU, kRun, "Other", RegistryType::String, with_zero(le(u"other.exe")));
  m.reg.put(CU, kApproval, kName, RegistryType::Binary, kDisabledForm);
  m.reg.put(CU, kApproval, "Other", RegistryType::Binary, kDisabledForm);
  // value_or supplies the opposite of the expected answer, so an ask that fails cannot pass for
  // the right one.
  EXPECT_EQ(m.autostart.is_enabled().value_or(true), false);

  ASSERT_TRUE(m.autostart.enable());
  expect_value(m.run(CU), RegistryType::String, kRunData);
  expect_value(m.approval(CU), RegistryType::Binary, kEnabledForm);
  // Another program's values under the same two keys stay as they were, its disabled mark
  // included.
  expect_value(m.reg.get(CU, kRun, "Other"), RegistryType::String, with_zero(le(u"other.exe")));
  expect_value(m.reg.get(CU, kApproval, "Other"), RegistryType::Binary, kDisabledForm);
  EXPECT_EQ(m.autostart.is_enabled().value_or(false), true);

  // A second enable must leave the whole registry unchanged. The count of 2 below is this
  // program's value plus "Other".
  const std::string once = m.reg.dump();
  ASSERT_TRUE(m.autostart.enable());
  EXPECT_EQ(m.reg.dump(), once);
  EXPECT_EQ(m.reg.value_count(CU, kRun), 2u);
}

// disable deletes the run value from both roots. Access denied on the machine root is not an
// error: the value there stays, disable still succeeds, and a later ask still answers true.
// Approval values are left alone.
TEST(RegistryAutostart, TurnOffLeavesWhatItMayNotDelete) {
  struct Case {
    const char* name;
    // Each element is one enable under that restriction: Nothing registers machine-wide, while
    // OpensForWrite and Writes register for the user. {Nothing, Writes} therefore leaves a run
    // value in both roots.
    std::vector<Deny> registered_by;  // turn-ons before, in order
    Deny turned_off_by;
    bool machine_after;
    bool user_after;
  } cases[] = {
      {"nothing registered, administrator", {}, Deny::Nothing, false, false},
      {"nothing registered, user", {}, Deny::OpensForWrite, false, false},
      {"for the user, by the user", {Deny::OpensForWrite}, Deny::OpensForWrite, false, false},
      {"for the user, writes denied", {Deny::Writes}, Deny::Writes, false, false},
      {"for the user, by an administrator", {Deny::Writes}, Deny::Nothing, false, false},
      {"machine-wide, by an administrator", {Deny::Nothing}, Deny::Nothing, false, false},
      {"machine-wide, by a user", {Deny::Nothing}, Deny::OpensForWrite, true, false},
      {"machine-wide, by a user, writes denied", {Deny::Nothing}, Deny::Writes, true, false},
      {"both, by an administrator", {Deny::Nothing, Deny::Writes}, Deny::Nothing, false, false},
      {"both, by a user", {Deny::Nothing, Deny::OpensForWrite}, Deny::OpensForWrite, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    for (RegistryRoot root : {LM, CU}) {
      // Another program's value in each Run key, which disable must not take along with its own.
      m.reg.put(root, kRun, "Other", RegistryType::String, with_zero(le(u"other.exe")));
      m.reg.create_key(root, kApproval);
    }
    for (Deny by : c.registered_by) {
      m.reg.deny_local_machine(by);
      ASSERT_TRUE(m.autostart.enable());
    }
    // Not the form turning on writes, so that any write to it shows.
    for (RegistryRoot root : {LM, CU}) {
      // Replaces whatever the turn-ons wrote. put is not subject to the denial, so the machine
      // root can be filled while the last restriction is still in force.
      m.reg.put(root, kApproval, kName, RegistryType::Binary, kOtherPassingForm);
    }

    m.reg.deny_local_machine(c.turned_off_by);
    auto off = m.autostart.disable();
    ASSERT_TRUE(off) << off.error();
    EXPECT_EQ(m.run(LM).has_value(), c.machine_after);
    EXPECT_EQ(m.run(CU).has_value(), c.user_after);
    for (RegistryRoot root : {LM, CU}) {
      EXPECT_TRUE(m.reg.get(root, kRun, "Other").has_value());
      expect_value(m.approval(root), RegistryType::Binary, kOtherPassingForm);
    }
    // What the command replies after turning off.
    EXPECT_EQ(m.autostart.is_enabled().value_or(false), c.machine_after || c.user_after);
  }
}

// The machine root is read first, and the user's only if that gives no usable text. A wrong type
// ends the ask with an error, while text that does not decode counts as no entry and the search
// goes on: lone with sz for the user answers true, odd with a number for the user fails on the
// number.
TEST(RegistryAutostart, AskReadsTheRunValue) {
  const std::string kNotText =
      "el valor de inicio automático «Qorva Messenger» no es de tipo texto";
  struct Value {
    RegistryType type;
    Bytes data;
  };
  const Value sz{RegistryType::String, kRunData};
  // The ask does not compare the stored path with kExe: this entry names another program file and
  // still answers true.
  const Value expand{RegistryType::ExpandString, with_zero(le(uR"("%ProgramFiles%\q.exe")"))};
  // Three bytes are not a whole number of UTF-16 units. In lone, below, the count is even but a
  // high surrogate has only the terminator behind it.
  const Value odd{RegistryType::String, {'a', 0, 'b'}};
  const Value lone{RegistryType::String, {'a', 0, 0x3D, 0xD8, 0, 0}};
  const Value binary{RegistryType::Binary, kRunData};
  const Value dword{RegistryType::Dword, {1, 0, 0, 0}};
  const Value multi{RegistryType::MultiString, with_zero(with_zero(le(u"q.exe")))};
  struct Case {
    const char* name;
    std::optional<Value> machine;
    std::optional<Value> user;
    std::optional<bool> on;  // nullopt: the ask fails
  } cases[] = {
      {"nowhere", {}, {}, false},
      {"machine-wide", sz, {}, true},
      {"for the user", {}, sz, true},
      {"expandable string", {}, expand, true},
      {"binary machine-wide", binary, {}, std::nullopt},
      {"number machine-wide, string for the user", dword, sz, std::nullopt},
      {"number for the user", {}, dword, std::nullopt},
      {"string list for the user", {}, multi, std::nullopt},
      {"odd length", odd, {}, false},
      {"unpaired surrogate", {}, lone, false},
      {"unpaired surrogate machine-wide, valid for the user", lone, sz, true},
      {"odd length machine-wide, number for the user", odd, dword, std::nullopt},
      {"machine-wide, the user's is not read", sz, binary, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No approval key exists in this test, and that reads as not disabled.
    Machine m;
    if (c.machine) m.reg.put(LM, kRun, kName, c.machine->type, c.machine->data);
    if (c.user) m.reg.put(CU, kRun, kName, c.user->type, c.user->data);
    auto on = m.autostart.is_enabled();
    if (c.on) {
      ASSERT_TRUE(on) << on.error();
      EXPECT_EQ(on.value(), *c.on);
    } else {
      ASSERT_FALSE(on);
      EXPECT_EQ(on.error(), kNotText);
    }
  }
}

// Each row makes one operation fail with one code. Access denied (5) on the machine's Run key is
// tolerated by enable and disable, but not by is_enabled, and on the user's Run key it ends enable
// and disable. Not found (2) is harmless for an approval key or value, but an error when enable
// opens the Run key. A code with no text of its own, 77777, is reported by its number.
TEST(RegistryAutostart, RegistryFailuresEndTheOperationWithTheSystemsMessage) {
  enum class Action { On, Off, Ask };
  enum class Start { Empty, ForTheUser, MachineWide };
  struct Case {
    const char* name;
    Start start;
    Deny deny;
    Action action;
    Op op;
    RegistryRoot root;
    // Refers to kRun or kApproval, which outlive the table.
    const std::string& key;
    std::uint32_t code;
    std::string text;  // empty: the operation succeeds
    // Whether a run value is in each root afterwards. enable writes it before the approval value
    // and does not take it back, so a failure on the approval leaves it there.
    bool machine_after;
    bool user_after;
  } cases[] = {
      // Turning on falls back to the user's root on access denied only.
      {"open machine Run", Start::Empty, Deny::Nothing, Action::On, Op::Open, LM, kRun, 1009,
       "La base de datos del Registro de configuración está dañada.", false, false},
      {"set machine Run", Start::Empty, Deny::Nothing, Action::On, Op::Set, LM, kRun, 13,
       "Los datos no son válidos.", false, false},
      {"not found opening machine Run", Start::Empty, Deny::Nothing, Action::On, Op::Open, LM, kRun,
       2, "El sistema no puede encontrar el archivo especificado.", false, false},
      {"user Run denied too", Start::Empty, Deny::OpensForWrite, Action::On, Op::Open, CU, kRun, 5,
       "Acceso denegado.", false, false},
      {"set user Run", Start::Empty, Deny::OpensForWrite, Action::On, Op::Set, CU, kRun, 1009,
       "La base de datos del Registro de configuración está dañada.", false, false},
      // A half-written registration stays.
      {"open user approval", Start::Empty, Deny::OpensForWrite, Action::On, Op::Open, CU, kApproval,
       5, "Acceso denegado.", false, true},
      {"set user approval", Start::Empty, Deny::Writes, Action::On, Op::Set, CU, kApproval, 13,
       "Los datos no son válidos.", false, true},
      {"set machine approval", Start::Empty, Deny::Nothing, Action::On, Op::Set, LM, kApproval, 6,
       "Controlador no válido.", true, false},
      {"missing machine approval key", Start::Empty, Deny::Nothing, Action::On, Op::Open, LM,
       kApproval, 2, "", true, false},

      {"open machine Run", Start::ForTheUser, Deny::OpensForWrite, Action::Off, Op::Open, LM, kRun,
       1009, "La base de datos del Registro de configuración está dañada.", false, true},
      {"delete machine value", Start::MachineWide, Deny::Nothing, Action::Off, Op::Delete, LM, kRun,
       87, "El parámetro no es correcto.", true, false},
      {"delete machine value denied", Start::MachineWide, Deny::Nothing, Action::Off, Op::Delete,
       LM, kRun, 5, "", true, false},
      {"open user Run denied", Start::ForTheUser, Deny::OpensForWrite, Action::Off, Op::Open, CU,
       kRun, 5, "Acceso denegado.", false, true},
      {"delete user value", Start::ForTheUser, Deny::OpensForWrite, Action::Off, Op::Delete, CU,
       kRun, 1009, "La base de datos del Registro de configuración está dañada.", false, true},
      {"delete user value denied", Start::ForTheUser, Deny::Writes, Action::Off, Op::Delete, CU,
       kRun, 5, "Acceso denegado.", false, true},

      {"open machine Run", Start::ForTheUser, Deny::Nothing, Action::Ask, Op::Open, LM, kRun, 5,
       "Acceso denegado.", false, true},
      {"query machine Run", Start::ForTheUser, Deny::Nothing, Action::Ask, Op::Query, LM, kRun,
       1009, "La base de datos del Registro de configuración está dañada.", false, true},
      {"query user Run", Start::ForTheUser, Deny::Nothing, Action::Ask, Op::Query, CU, kRun, 13,
       "Los datos no son válidos.", false, true},
      {"query user Run, found machine-wide", Start::MachineWide, Deny::Nothing, Action::Ask,
       Op::Query, CU, kRun, 13, "", true, false},
      {"open machine approval", Start::ForTheUser, Deny::Nothing, Action::Ask, Op::Open, LM,
       kApproval, 1009, "La base de datos del Registro de configuración está dañada.", false, true},
      {"query user approval", Start::MachineWide, Deny::Nothing, Action::Ask, Op::Query, CU,
       kApproval, 77777, "Error 77777 del sistema.", true, false},
      {"missing user approval", Start::MachineWide, Deny::Nothing, Action::Ask, Op::Query, CU,
       kApproval, 2, "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    for (RegistryRoot root : {LM, CU}) {
      m.reg.create_key(root, kRun);
      // Empty approval data reads as no mark, so an ask that gets through answers true. Planting
      // it also makes the approval key exist, so enable goes on to open and set it.
      m.reg.put(root, kApproval, kName, RegistryType::Binary, {});
    }
    // Planted directly, not through enable, so the earlier registration does not depend on the
    // code under test.
    if (c.start == Start::ForTheUser) m.reg.put(CU, kRun, kName, RegistryType::String, kRunData);
    if (c.start == Start::MachineWide) m.reg.put(LM, kRun, kName, RegistryType::String, kRunData);
    m.reg.deny_local_machine(c.deny);
    // Acts together with the denial: with OpensForWrite and code 5 on the user's Run key, the
    // denial sends enable to the user's root and the injected code then stops it there.
    m.reg.fail(c.op, c.root, c.key, c.code);

    std::string text;
    switch (c.action) {
      case Action::On:
        if (auto r = m.autostart.enable(); !r) text = r.error();
        break;
      case Action::Off:
        if (auto r = m.autostart.disable(); !r) text = r.error();
        break;
      case Action::Ask:
        if (auto r = m.autostart.is_enabled(); !r) {
          text = r.error();
        } else {
          // An ask that succeeds must also answer true: the failure was harmless, like a missing
          // approval value, or not reached, like the user's Run query once the machine's value is
          // found.
          EXPECT_TRUE(r.value());
        }
        break;
    }
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(m.run(LM).has_value(), c.machine_after);
    EXPECT_EQ(m.run(CU).has_value(), c.user_after);
  }
}

// Pins the exact calls. enable opens Run to read and write and may create it, but opens the
// approval key to write only, without creating it. disable visits both Run keys and no approval
// key. is_enabled opens for reading, stops at the first run value it finds, then checks the
// machine's mark before the user's and stops at one that disables.
TEST(RegistryAutostart, OpensKeysWithTheirAccessInOrder) {
  // calls() lists a set, query or delete with the key, a space and the value's name.
  const std::string kRunValue = kRun + " " + kName;
  const std::string kApprovalValue = kApproval + " " + kName;
  struct Case {
    const char* name;
    Deny deny;
    // Runs before the denial is set; what it plants with put and create_key does not appear in
    // calls().
    std::function<void(MemoryRegistry&)> arrange;
    // An ASSERT in here ends just this function, so the calls are compared even after it fails.
    std::function<void(RegistryAutostart&)> act;
    std::vector<std::string> calls;
  } cases[] = {
      {"a user turns on",
       Deny::OpensForWrite,
       [](MemoryRegistry& reg) {
         reg.create_key(LM, kRun);
         reg.create_key(CU, kApproval);
       },
       [](RegistryAutostart& a) { ASSERT_TRUE(a.enable()); },
       {"open HKLM " + kRun + " read+write create", "open HKCU " + kRun + " read+write create",
        "set HKCU " + kRunValue, "open HKCU " + kApproval + " write",
        "set HKCU " + kApprovalValue}},
      {"a user turns off",
       Deny::OpensForWrite,
       [](MemoryRegistry& reg) {
         reg.create_key(LM, kRun);
         reg.put(CU, kRun, kName, RegistryType::String, kRunData);
       },
       [](RegistryAutostart& a) { ASSERT_TRUE(a.disable()); },
       {"open HKLM " + kRun + " write", "open HKCU " + kRun + " write",
        "delete HKCU " + kRunValue}},
      {"an administrator turns off",
       Deny::Nothing,
       [](MemoryRegistry& reg) { reg.put(LM, kRun, kName, RegistryType::String, kRunData); },
       [](RegistryAutostart& a) { ASSERT_TRUE(a.disable()); },
       {"open HKLM " + kRun + " write", "delete HKLM " + kRunValue,
        "open HKCU " + kRun + " write"}},
      {"asking, registered machine-wide",
       Deny::Nothing,
       [](MemoryRegistry& reg) {
         reg.put(LM, kRun, kName, RegistryType::String, kRunData);
         reg.create_key(LM, kApproval);
         reg.create_key(CU, kApproval);
       },
       [](RegistryAutostart& a) { ASSERT_TRUE(a.is_enabled().value_or(false)); },
       {"open HKLM " + kRun + " read", "query HKLM " + kRunValue,
        "open HKLM " + kApproval + " read", "query HKLM " + kApprovalValue,
        "open HKCU " + kApproval + " read", "query HKCU " + kApprovalValue}},
      {"asking, disabled machine-wide",
       Deny::Nothing,
       [](MemoryRegistry& reg) {
         // The Run key exists without the value, so the machine root is queried in vain before the
         // user's is opened.
         reg.create_key(LM, kRun);
         reg.put(CU, kRun, kName, RegistryType::String, kRunData);
         reg.put(LM, kApproval, kName, RegistryType::Binary, kDisabledForm);
       },
       [](RegistryAutostart& a) { ASSERT_FALSE(a.is_enabled().value_or(true)); },
       {"open HKLM " + kRun + " read", "query HKLM " + kRunValue, "open HKCU " + kRun + " read",
        "query HKCU " + kRunValue, "open HKLM " + kApproval + " read",
        "query HKLM " + kApprovalValue}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    c.arrange(m.reg);
    m.reg.deny_local_machine(c.deny);
    c.act(m.autostart);
    // Compares the whole list in order, refused opens included: a user's turn-on starts with the
    // machine's Run key although that open is denied.
    EXPECT_EQ(m.reg.calls(), c.calls);
  }
}

}  // namespace
}  // namespace qv::shell
