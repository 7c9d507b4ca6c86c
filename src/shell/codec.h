// Decoders that need a platform library; each backend supplies them.
// Implemented by gtk/codec.cpp and win32/codec.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "shell/image.h"
#include "shell/result.h"

namespace qv::shell {

Result<Image> decode_png(std::span<const std::uint8_t> png);
Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed);

}  // namespace qv::shell
