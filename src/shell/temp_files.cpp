#include "shell/temp_files.h"

#include <charconv>
#include <optional>
#include <sstream>
#include <system_error>

namespace qv::shell {
namespace {

bool all_of(std::string_view text, bool (*ok)(char)) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!ok(c)) return false;
  }
  return true;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f');
}

// The writer's pid when name is one of our temporary names.
std::optional<std::uint64_t> writer_of(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return std::nullopt;
  auto tag = name.rfind(".tmp-");
  if (tag == std::string_view::npos || tag < 2) return std::nullopt;
  std::string_view rest = name.substr(tag + 5);
  auto first = rest.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = rest.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  std::string_view pid = rest.substr(0, first);
  std::string_view counter = rest.substr(first + 1, second - first - 1);
  std::string_view random = rest.substr(second + 1);
  if (!all_of(pid, is_digit) || !all_of(counter, is_digit) || !all_of(random, is_hex)) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(pid.data(), pid.data() + pid.size(), value);
  if (ec != std::errc() || end != pid.data() + pid.size()) return std::nullopt;
  return value;
}

// ".<target>.tmp-" or, as earlier versions wrote it, "..<target>.tmp-".
bool of_target(std::string_view name, std::string_view target) {
  while (!target.empty() && target.front() == '.') target.remove_prefix(1);
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  return name.size() > target.size() && name.substr(0, target.size()) == target &&
         name.substr(target.size(), 5) == ".tmp-";
}

}  // namespace

std::string temp_file_name(std::string_view target, std::uint64_t pid, unsigned counter,
                           std::uint32_t random) {
  std::ostringstream name;
  if (target.empty() || target[0] != '.') name << '.';
  name << target << ".tmp-" << pid << '-' << counter << '-' << std::hex << random;
  return name.str();
}

int remove_stale_temp_files(const std::filesystem::path& dir,
                            const std::function<bool(std::uint64_t)>& alive,
                            std::string_view target) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return 0;
  const std::uint64_t self = current_pid();
  int removed = 0;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!target.empty() && !of_target(name, target)) continue;
    auto pid = writer_of(name);
    if (!pid || *pid == self || alive(*pid)) continue;
    if (!entry.is_regular_file(ec)) continue;
    if (std::filesystem::remove(entry.path(), ec)) ++removed;
  }
  return removed;
}

}  // namespace qv::shell
