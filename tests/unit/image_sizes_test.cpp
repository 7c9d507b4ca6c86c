/*
 * Checks which image is picked for a wanted size, and that the order of the images has no
 * influence on it.
 */
#include "shell/image_sizes.h"

#include <gtest/gtest.h>

namespace qv::shell {
namespace {

std::vector<Image> of_widths(std::initializer_list<int> widths) {
  std::vector<Image> images;
  for (int w : widths) images.push_back(Image{w, w, {}});
  return images;
}

TEST(ImageForSize, TakesTheNarrowestAtLeastAsWideElseTheWidest) {
  const auto panel = of_widths({16, 22, 24, 32, 48});
  // The widest stands first, so taking the first image that is wide enough would give 48 for size
  // 20 and not 32.
  const auto unordered = of_widths({48, 16, 32});
  struct Case {
    const std::vector<Image>* images;
    int size;
    int width;
  } cases[] = {
      {&panel, 16, 16},     {&panel, 0, 16},      {&panel, 17, 22},     {&panel, 22, 22},
      {&panel, 23, 24},     {&panel, 40, 48},     {&panel, 48, 48},     {&panel, 64, 48},
      {&unordered, 20, 32}, {&unordered, 12, 16}, {&unordered, 33, 48}, {&unordered, 96, 48},
  };
  for (const auto& c : cases) {
    const Image* image = image_for_size(*c.images, c.size);
    ASSERT_NE(image, nullptr) << c.size;
    EXPECT_EQ(image->width, c.width) << "size " << c.size << " of " << c.images->size();
  }
  // Without images there is no widest to fall back on, so the result is null and has to be tested
  // before use.
  EXPECT_EQ(image_for_size({}, 16), nullptr);
}

}  // namespace
}  // namespace qv::shell
