// Icons <-> RGBA images.
#pragma once

#include <windows.h>

#include "shell/image.h"
#include "shell/result.h"

namespace qv::shell::win32 {

// The icon's colour image with its transparency; a monochrome icon is a failure.
Result<Image> image_from_icon(HICON icon);
// A 32-bit icon with alpha made from the image; the caller destroys it.
Result<HICON> icon_from_image(const Image& image);

// The icon resource at the system's large-icon size (32 when the system says less).
Result<Image> load_resource_icon(HINSTANCE module, int id);

}  // namespace qv::shell::win32
