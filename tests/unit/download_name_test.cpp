#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "shell/download_name.h"

namespace qv::shell {
namespace {

// A folder as the file system answers for it: its own entry and its parent's are
// always there.
NameTaken folder_with(std::set<std::string> names) {
  return [names = std::move(names)](const std::string& name) {
    return name.empty() || name == "." || name == ".." || names.count(name) != 0;
  };
}

TEST(DownloadName, NeverOverAnExistingFileNorOutsideTheFolder) {
  struct Case {
    std::string suggested;
    std::set<std::string> folder;
    std::string saved_as;
  };
  const std::vector<Case> cases = {
      {"informe.pdf", {"otro.pdf", "informe (2).pdf"}, "informe.pdf"},
      {"informe.pdf", {"informe.pdf"}, "informe (2).pdf"},
      {"informe.pdf", {"informe.pdf", "informe (2).pdf", "informe (3).pdf"}, "informe (4).pdf"},
      // The first free number, not the one after the highest.
      {"informe.pdf", {"informe.pdf", "informe (3).pdf"}, "informe (2).pdf"},
      {"copia.tar.gz", {"copia.tar.gz"}, "copia.tar (2).gz"},
      {"LEEME", {"LEEME", "LEEME (2)"}, "LEEME (3)"},
      {"nombre.", {"nombre."}, "nombre (2)."},
      // A dotfile's dot opens its name; a later one starts an extension.
      {".bashrc", {".bashrc"}, ".bashrc (2)"},
      {".config.json", {".config.json"}, ".config (2).json"},
      // Nothing of a path survives; what would name the folder or its parent is renamed.
      {"../../.ssh/authorized_keys", {}, "authorized_keys"},
      {"/etc/passwd", {"passwd"}, "passwd (2)"},
      {"carpeta/informe.pdf", {"informe.pdf"}, "informe (2).pdf"},
      {"..", {}, ".. (2)"},
      {"carpeta/..", {}, ".. (2)"},
      {".", {}, ". (2)"},
      {"carpeta/", {}, " (2)"},
      {"", {}, "descarga"},
      {"", {"descarga"}, "descarga (2)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(download_name(c.suggested, folder_with(c.folder)), c.saved_as)
        << "suggested \"" << c.suggested << "\"";
  }
}

}  // namespace
}  // namespace qv::shell
