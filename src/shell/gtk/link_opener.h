#pragma once

#include <utility>

#include "shell/facilities.h"
#include "shell/gtk/ui_language.h"

namespace qv::shell::gtk {

// Hands a URL, unchanged, to the desktop's default handler for its scheme.
class GioLinkOpener final : public LinkOpener {
 public:
  explicit GioLinkOpener(UserLanguage language) : language_(std::move(language)) {}
  Result<void> open(const std::string& url) override;

 private:
  UserLanguage language_;
};

}  // namespace qv::shell::gtk
