// The geometry file round trip: whatever bytes the file holds, a load, a store and
// a second load give the same records, and storing them again writes the same text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "check.h"
#include "shell/window_state.h"

namespace {

namespace fs = std::filesystem;
namespace shell = qv::shell;

// A folder of its own for one input, removed after it (libFuzzer ends a run without
// the process's exit handlers).
class Scratch {
 public:
  Scratch() {
    // Memory-backed where there is one: every store flushes the file to disk.
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    folder_ = base / ("qv-window-state-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  fs::path file() const { return folder_ / "window-state.json"; }

 private:
  fs::path folder_;
};

void write(const fs::path& file, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  QV_CHECK(out.good());
}

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

shell::WindowRecords load(const fs::path& file) {
  shell::WindowStateStore store(file);
  store.load();
  return store.records();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Scratch scratch;
  const fs::path file = scratch.file();
  write(file, data, size);

  shell::WindowStateStore store(file);
  store.load();
  const shell::WindowRecords first = store.records();
  // The store reads what the file's reader reads, and an invalid file as empty.
  auto parsed =
      shell::window_records_from_json(std::string(reinterpret_cast<const char*>(data), size));
  QV_CHECK(first == (parsed ? parsed.value() : shell::WindowRecords{}));
  std::set<std::string> labels;
  for (const auto& [label, record] : first) QV_CHECK(labels.insert(label).second);

  QV_CHECK(store.store({}).ok());
  const std::string written = read(file);
  QV_CHECK(written == shell::window_records_to_json(first));
  const shell::WindowRecords second = load(file);
  QV_CHECK(second == first);

  shell::WindowStateStore again(file);
  again.load();
  QV_CHECK(again.store({}).ok());
  QV_CHECK(read(file) == written);
  return 0;
}
