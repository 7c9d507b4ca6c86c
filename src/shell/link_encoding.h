// Links go to the system's handlers as command-line text: whatever the URL syntax
// does not allow is escaped first, so that no quote or blank of a page's link can
// split or end the handler's argument.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "shell/facilities.h"

namespace qv::shell {

// The link with every byte outside the URL syntax written as %XX (controls, blanks,
// quotes, <>\^`{|}, and the bytes of non-ASCII characters); the reserved
// delimiters, # among them, and escapes already valid stay as they are.
std::string encode_link(std::string_view url);

// The link opener that every link reaches the system through: encodes, then hands
// on to the platform's own.
class EncodingLinkOpener final : public LinkOpener {
 public:
  explicit EncodingLinkOpener(std::unique_ptr<LinkOpener> system) : system_(std::move(system)) {}
  Result<void> open(const std::string& url) override { return system_->open(encode_link(url)); }

 private:
  std::unique_ptr<LinkOpener> system_;
};

}  // namespace qv::shell
