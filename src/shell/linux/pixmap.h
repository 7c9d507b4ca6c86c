#pragma once

#include <string>

#include "shell/image.h"

namespace qv::shell {

// RGBA to ARGB32 in network byte order (A, R, G, B bytes per pixel), the form of
// StatusNotifierItem pixmaps. Empty for an image whose size and data disagree.
std::string argb32_network_order(const Image& image);

}  // namespace qv::shell
