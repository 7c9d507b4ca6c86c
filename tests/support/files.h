// Small file helpers for tests: a temporary folder that cleans up after itself.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& text);
// File names in a folder, sorted.
std::vector<std::string> entries(const std::filesystem::path& dir);

}  // namespace qv::test
