#include "shell/win32/icon_image.h"

#include "shell/win32/os/wide.h"

namespace qv::shell::win32 {
namespace {

Error last_error(const char* what) {
  return fail(error_text(what, GetLastError()));
}

// 32-bit top-down pixels of a bitmap, blue-green-red-alpha.
bool read_bits(HDC dc, HBITMAP bitmap, int width, int height, std::vector<std::uint8_t>& bgra) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height asks for top-down rows, so the first row in the buffer is the top one.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  bgra.assign(static_cast<std::size_t>(width) * height * 4, 0);
  // GetDIBits returns the number of rows copied; fewer than height counts as failure.
  return GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), bgra.data(), &info, DIB_RGB_COLORS) ==
         height;
}

}  // namespace

Result<Image> image_from_icon(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return last_error("icono ilegible");
  // GetIconInfo hands out new bitmaps that the caller must delete; this guard does so on every
  // return below.
  struct Bitmaps {
    ICONINFO& info;
    ~Bitmaps() {
      if (info.hbmColor) DeleteObject(info.hbmColor);
      if (info.hbmMask) DeleteObject(info.hbmMask);
    }
  } owned{info};
  if (info.hbmColor == nullptr) return fail("icono monocromo: sin imagen en color");

  BITMAP bm{};
  if (GetObjectW(info.hbmColor, sizeof bm, &bm) == 0) return last_error("icono ilegible");
  const int width = bm.bmWidth;
  const int height = bm.bmHeight;
  if (width <= 0 || height <= 0) return fail("icono sin tamaño");

  HDC dc = GetDC(nullptr);
  std::vector<std::uint8_t> color;
  std::vector<std::uint8_t> mask;
  bool ok = read_bits(dc, info.hbmColor, width, height, color);
  bool has_alpha = false;
  // Looks at bytes 3, 7, 11 and so on, and stops at the first non-zero alpha. All zeros is taken
  // as no alpha channel, since the icon would otherwise be wholly invisible.
  for (std::size_t i = 3; ok && i < color.size() && !has_alpha; i += 4) has_alpha = color[i] != 0;
  // An icon without an alpha channel takes its transparency from the mask.
  if (ok && !has_alpha) ok = info.hbmMask && read_bits(dc, info.hbmMask, width, height, mask);
  ReleaseDC(nullptr, dc);
  if (!ok) return fail("icono ilegible: no se pudieron leer los píxeles");

  Image image;
  image.width = width;
  image.height = height;
  image.rgba.resize(color.size());
  for (std::size_t i = 0; i < color.size(); i += 4) {
    image.rgba[i] = color[i + 2];
    image.rgba[i + 1] = color[i + 1];
    image.rgba[i + 2] = color[i];
    // The mask was also read as 32-bit pixels, so the same index fits: black (0) is opaque, white
    // is transparent.
    image.rgba[i + 3] = has_alpha ? color[i + 3] : (mask[i] == 0 ? 255 : 0);
  }
  return image;
}

Result<HICON> icon_from_image(const Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return fail("imagen sin tamaño válido");
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = image.width;
  header.bV5Height = -image.height;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC dc = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                   &bits, nullptr, 0);
  ReleaseDC(nullptr, dc);
  if (color == nullptr || bits == nullptr) return last_error("no se pudo crear el icono");
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    out[i] = image.rgba[i + 2];
    out[i + 1] = image.rgba[i + 1];
    out[i + 2] = image.rgba[i];
    out[i + 3] = image.rgba[i + 3];
  }
  // The mask is unused for 32-bit icons with alpha, but must exist.
  HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = mask ? CreateIconIndirect(&info) : nullptr;
  DWORD error = GetLastError();
  DeleteObject(color);
  if (mask) DeleteObject(mask);
  if (icon == nullptr) return fail(error_text("no se pudo crear el icono", error));
  return icon;
}

Result<Image> load_resource_icon(HINSTANCE module, int id) {
  int width = GetSystemMetrics(SM_CXICON);
  int height = GetSystemMetrics(SM_CYICON);
  // Falls back to 32 pixels if the system reports no icon size.
  if (width < 1) width = 32;
  if (height < 1) height = 32;
  // Loaded without LR_SHARED, so this icon must be destroyed here.
  auto* icon = static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
  if (icon == nullptr) return last_error("no se encontró el icono del programa");
  auto image = image_from_icon(icon);
  // The image holds its own copy of the pixels, so the icon can go whether or not the conversion
  // worked.
  DestroyIcon(icon);
  return image;
}

}  // namespace qv::shell::win32
