#include "shell/win32/autostart/registry_autostart.h"

#include <algorithm>
#include <array>

namespace qv::shell {
namespace {

// The approval value's enabled form.
constexpr std::array<std::uint8_t, 12> kEnabled = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// An approval value's disabled mark lives in its last eight bytes.
constexpr std::size_t kMarkSize = 8;

bool is_string_type(RegistryType type) {
  return type == RegistryType::String || type == RegistryType::ExpandString;
}

Error registry_failure(const RegistryError& e) {
  return fail(e.message);
}

// An empty argument is quoted too: written bare it would vanish from the line.
bool needs_quotes(std::string_view arg) {
  return arg.empty() || arg.find_first_of(" \t\"") != std::string_view::npos;
}

void append_quoted(std::string& out, std::string_view arg) {
  out += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote escape it, so they are doubled and the quote gets
    // one of its own.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  out += '"';
}

}  // namespace

Result<std::string> startup_command_line(std::string_view exe,
                                         const std::vector<std::string>& args) {
  if (exe.size() >= 2 && exe.front() == '"' && exe.back() == '"') {
    exe = exe.substr(1, exe.size() - 2);
  }
  if (exe.empty() || exe.find_first_of(std::string_view("\"\0", 2)) != std::string_view::npos) {
    return fail("app_path must be nonempty and contain no embedded quotes or NUL characters");
  }
  for (const auto& arg : args) {
    if (arg.find('\0') != std::string::npos) {
      return fail("startup arguments cannot contain NUL characters");
    }
  }
  std::string line = "\"";
  line += exe;
  line += '"';
  for (const auto& arg : args) {
    line += ' ';
    if (needs_quotes(arg)) {
      append_quoted(line, arg);
    } else {
      line += arg;
    }
  }
  return line;
}

RegistryAutostart::RegistryAutostart(Registry& registry, std::string app_name, std::string exe,
                                     std::vector<std::string> args)
    : registry_(registry),
      app_name_(std::move(app_name)),
      exe_(std::move(exe)),
      args_(std::move(args)) {}

RegistryResult<void> RegistryAutostart::write_run_value(RegistryRoot root,
                                                        const std::vector<std::uint8_t>& data) {
  auto key =
      registry_.open_key(root, std::string(kRunKey), RegistryAccess::ReadWrite, IfMissing::Create);
  if (!key) return key.error();
  return key.value()->set_value(app_name_, RegistryType::String, data);
}

RegistryResult<void> RegistryAutostart::delete_run_value(RegistryRoot root) {
  auto key = registry_.open_key(root, std::string(kRunKey), RegistryAccess::Write, IfMissing::Fail);
  if (!key) return key.error();
  return key.value()->delete_value(app_name_);
}

Result<void> RegistryAutostart::enable() {
  auto line = startup_command_line(exe_, args_);
  if (!line) return fail(line.error());
  auto data = to_utf16le_z(line.value());
  if (!data) return fail("la ruta del programa o sus argumentos no son texto UTF-8 válido");

  RegistryRoot root = RegistryRoot::LocalMachine;
  auto written = write_run_value(root, *data);
  if (!written && written.error().access_denied()) {
    // Not allowed machine-wide: register for this user only.
    root = RegistryRoot::CurrentUser;
    written = write_run_value(root, *data);
  }
  if (!written) return registry_failure(written.error());

  // The approval key belongs to Windows; where it is missing nothing can mark the
  // entry disabled, so there is nothing to write.
  auto approval =
      registry_.open_key(root, std::string(kApprovalKey), RegistryAccess::Write, IfMissing::Fail);
  if (!approval) {
    if (approval.error().not_found()) return {};
    return registry_failure(approval.error());
  }
  auto set = approval.value()->set_value(app_name_, RegistryType::Binary, kEnabled);
  if (!set) return registry_failure(set.error());
  return {};
}

Result<void> RegistryAutostart::disable() {
  // Without administrative rights the machine-wide value stays; that is not a
  // failure of turning off for this user.
  auto machine = delete_run_value(RegistryRoot::LocalMachine);
  if (!machine && !machine.error().not_found() && !machine.error().access_denied()) {
    return registry_failure(machine.error());
  }
  auto user = delete_run_value(RegistryRoot::CurrentUser);
  if (!user && !user.error().not_found()) return registry_failure(user.error());
  return {};
}

Result<bool> RegistryAutostart::run_value_present(RegistryRoot root) {
  auto key = registry_.open_key(root, std::string(kRunKey), RegistryAccess::Read, IfMissing::Fail);
  if (!key) {
    if (key.error().not_found()) return false;
    return registry_failure(key.error());
  }
  auto value = key.value()->query_value(app_name_);
  if (!value) {
    if (value.error().not_found()) return false;
    return registry_failure(value.error());
  }
  if (!is_string_type(value.value().type)) {
    return fail("el valor de inicio automático «" + app_name_ + "» no es de tipo texto");
  }
  return from_utf16le(value.value().data).has_value();
}

Result<bool> RegistryAutostart::approval_passes(RegistryRoot root) {
  auto key =
      registry_.open_key(root, std::string(kApprovalKey), RegistryAccess::Read, IfMissing::Fail);
  if (!key) {
    if (key.error().not_found()) return true;
    return registry_failure(key.error());
  }
  auto value = key.value()->query_value(app_name_);
  if (!value) {
    if (value.error().not_found()) return true;
    return registry_failure(value.error());
  }
  const auto& data = value.value().data;
  if (data.size() < kMarkSize) return true;
  return std::all_of(data.end() - kMarkSize, data.end(), [](std::uint8_t b) { return b == 0; });
}

Result<bool> RegistryAutostart::is_enabled() {
  auto present = run_value_present(RegistryRoot::LocalMachine);
  if (!present) return present;
  if (!present.value()) {
    present = run_value_present(RegistryRoot::CurrentUser);
    if (!present) return present;
  }
  if (!present.value()) return false;
  for (RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
    auto passes = approval_passes(root);
    if (!passes || !passes.value()) return passes;
  }
  return true;
}

}  // namespace qv::shell
