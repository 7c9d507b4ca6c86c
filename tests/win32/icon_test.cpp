// The program icon from the executable's resource, and icons <-> RGBA images.
#include <windows.h>

#include <gtest/gtest.h>

#include "lib/resources.h"
#include "shell/codec.h"
#include "shell/program_icon.h"
#include "shell/win32/icon_image.h"

namespace qv::shell::win32 {
namespace {

// Exercises the conversions between icon handles, RGBA images and PNG data. The resource test
// compares what `program_icons` returns with a separate decode of the same resource, the round
// trip sends an image built by `solid` through an icon handle and back, and the failure cases feed
// input that must give an error. Pixels are four bytes in the order R, G, B, A, so the alpha of
// pixel n sits at byte 4n + 3, and the index arithmetic in the tests rests on that.
Image solid(int size, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  Image image{size, size, {}};
  for (int i = 0; i < size * size; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, a});
  return image;
}

TEST(ProgramIcon, LoadsTheResourceAtTheSystemsLargeIconSize) {
  // The resource, not the PNGs handed in.
  auto tray = resources::find("icons/tray/16x16.png");
  ASSERT_TRUE(tray.has_value());
  const std::span<const std::uint8_t> pngs[] = {*tray};
  auto icons = program_icons(pngs);
  ASSERT_EQ(icons.size(), 1u);
  const Image* icon = &icons.front();
  int size = GetSystemMetrics(SM_CXICON) < 1 ? 32 : GetSystemMetrics(SM_CXICON);
  EXPECT_EQ(icon->width, size);
  EXPECT_EQ(icon->height, GetSystemMetrics(SM_CYICON) < 1 ? 32 : GetSystemMetrics(SM_CYICON));
  ASSERT_EQ(icon->rgba.size(), static_cast<std::size_t>(icon->width * icon->height * 4));

  // The resource's image of that size, decoded on its own, pixel for pixel: the
  // conversion keeps colour, alpha and row order.
  HRSRC group = FindResourceW(nullptr, MAKEINTRESOURCEW(kProgramIconResource), RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  auto* dir = static_cast<BYTE*>(LockResource(LoadResource(nullptr, group)));
  // The group resource is only a directory; this picks the id of the entry that best fits the
  // size, and that id names the RT_ICON resource with the pixels.
  int id = LookupIconIdFromDirectoryEx(dir, TRUE, size, size, LR_DEFAULTCOLOR);
  HRSRC image = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_ICON);
  ASSERT_NE(image, nullptr);
  auto* png = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, image)));
  auto decoded = decode_png({png, SizeofResource(nullptr, image)});
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  // A best fit need not be an exact fit, so the width is checked before the loop indexes both
  // buffers with the same `i`.
  ASSERT_EQ(decoded.value().width, size);
  // Colour may differ by rounding where alpha is partial; alpha must not.
  int worst = 0;
  for (std::size_t i = 0; i < icon->rgba.size(); ++i) {
    int d = std::abs(int(icon->rgba[i]) - int(decoded.value().rgba[i]));
    if (i % 4 == 3) {
      EXPECT_EQ(d, 0) << "alpha at byte " << i;
    }
    // `i | 3` is the alpha byte of the pixel that `i` belongs to: bytes 4 to 7 all look at byte 7.
    if (decoded.value().rgba[i | 3] == 255) worst = std::max(worst, d);
  }
  EXPECT_EQ(worst, 0) << "opaque pixels must convert exactly";
}

TEST(ProgramIcon, ImagesRoundTripThroughAnIcon) {
  Image image = solid(24, 10, 120, 230, 255);
  image.rgba[3] = 0;  // one transparent corner pixel
  auto icon = icon_from_image(image);
  ASSERT_TRUE(icon.ok()) << icon.error();
  auto back = image_from_icon(icon.value());
  // Destroyed before the assertion, which would otherwise return early and leak the handle.
  DestroyIcon(icon.value());
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value().width, 24);
  EXPECT_EQ(back.value().rgba[3], 0);
  // Bytes 4 to 7 are the second pixel, the first opaque one.
  EXPECT_EQ(std::vector<std::uint8_t>(back.value().rgba.begin() + 4, back.value().rgba.begin() + 8),
            (std::vector<std::uint8_t>{10, 120, 230, 255}));

  EXPECT_FALSE(icon_from_image(Image{}).ok());
  // A 2 by 2 image needs 16 bytes; three must be refused.
  EXPECT_FALSE(icon_from_image(Image{2, 2, {1, 2, 3}}).ok());
}

TEST(ProgramIcon, AMonochromeIconIsAFailure) {
  // One bit per pixel makes a 32-pixel row 4 bytes, hence 32 * 4 for each mask.
  const BYTE and_mask[32 * 4] = {};
  BYTE xor_mask[32 * 4];
  std::fill(std::begin(xor_mask), std::end(xor_mask), 0xF0);
  HICON mono = CreateIcon(GetModuleHandleW(nullptr), 32, 32, 1, 1, and_mask, xor_mask);
  ASSERT_NE(mono, nullptr);
  auto image = image_from_icon(mono);
  DestroyIcon(mono);
  ASSERT_FALSE(image.ok());
  EXPECT_NE(image.error().find("monocromo"), std::string::npos) << image.error();
}

TEST(Codec, DecodesPngThroughTheImagingComponent) {
  auto tray = resources::find("icons/tray/32x32.png");
  ASSERT_TRUE(tray.has_value());
  auto image = decode_png(*tray);
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_EQ(image.value().width, 32);
  EXPECT_EQ(image.value().height, 32);
  EXPECT_EQ(image.value().rgba[3], 0);  // transparent surroundings

  const std::uint8_t not_png[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
  EXPECT_FALSE(decode_png(not_png).ok());
  EXPECT_FALSE(decode_png({tray->data(), tray->size() / 2}).ok());  // cut short
  EXPECT_FALSE(decode_png({}).ok());
}

}  // namespace
}  // namespace qv::shell::win32
