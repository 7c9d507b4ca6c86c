// The program's data folder on Windows: the roaming known folder, the marker files
// and the atomic replacement of the geometry file inside it.
#include <windows.h>

#include <gtest/gtest.h>
#include <shlobj.h>

#include <fstream>
#include <iterator>

#include "markers.h"
#include "shell/app_data_dir.h"
#include "shell/atomic_file.h"
#include "shell/win32/os/known_folder.h"

namespace qv::shell::win32 {
namespace {

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AppData, IsTheIdentifiersFolderInRoamingAppData) {
  // The older folder API names the same folder; it is an independent witness.
  wchar_t legacy[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, legacy), S_OK);
  auto roaming = roaming_app_data();
  ASSERT_TRUE(roaming.has_value());
  EXPECT_EQ(*roaming, std::filesystem::path(legacy));
  EXPECT_EQ(app_data_dir_for("com.mirtalo.messenger"),
            std::filesystem::path(legacy) / L"com.mirtalo.messenger");
  EXPECT_FALSE(app_data_dir_for("").has_value());
}

TEST(AppData, MarkersAreCreatedOnceWithTheirOneByte) {
  auto dir = app_data_dir_for("com.mirtalo.messenger.prueba-marcas");
  ASSERT_TRUE(dir.has_value());
  std::filesystem::remove_all(*dir);

  EXPECT_TRUE(first_time(dir, kAutostartDefaultMarker));  // creates the folder too
  EXPECT_FALSE(first_time(dir, kAutostartDefaultMarker));
  EXPECT_EQ(slurp(*dir / kAutostartDefaultMarker), "1");
  EXPECT_TRUE(first_time(dir, kTrayHintMarker));

  // A folder of the marker's name counts as the marker.
  std::filesystem::create_directory(*dir / "otra-marca");
  EXPECT_FALSE(first_time(dir, "otra-marca"));
  std::filesystem::remove_all(*dir);
}

TEST(AppData, FilesAreReplacedWholeAndNoTemporaryIsLeft) {
  auto dir = app_data_dir_for("com.mirtalo.messenger.prueba-archivos");
  ASSERT_TRUE(dir.has_value());
  std::filesystem::remove_all(*dir);
  std::filesystem::create_directories(*dir);
  const auto file = *dir / ".window-state.json";

  ASSERT_TRUE(write_file_atomically(file, "{\"main\":1}").ok());
  auto replaced = write_file_atomically(file, "{}");
  ASSERT_TRUE(replaced.ok()) << replaced.error();
  EXPECT_EQ(slurp(file), "{}");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(*dir), {}), 1);

  // A folder in the way: a failure with the system's text, and nothing left behind.
  std::filesystem::create_directory(*dir / "carpeta");
  auto refused = write_file_atomically(*dir / "carpeta", "x");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(*dir), {}), 2);
  std::filesystem::remove_all(*dir);
}

}  // namespace
}  // namespace qv::shell::win32
