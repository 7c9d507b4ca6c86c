/*
 * Turns PNG data into RGBA pixels and Brotli data into a string, both wholly in memory. Each
 * function works alone and keeps no state between calls. Damaged input comes back as a failure,
 * without the part decoded so far.
 */
#include "shell/codec.h"

#include <brotli/decode.h>
#include <png.h>

namespace qv::shell {

Result<Image> decode_png(std::span<const std::uint8_t> png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    return fail(std::string("imagen PNG no válida: ") + image.message);
  }
  // The format must be set between the two read calls: it fixes the buffer size and what the
  // second call converts to. At four bytes a pixel, a 2 by 3 image needs 24 bytes.
  image.format = PNG_FORMAT_RGBA;
  Image out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return fail("imagen PNG no válida: " + message);
  }
  return out;
}

Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return fail("sin memoria para descomprimir");
  std::string out;
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  std::uint8_t buffer[16384];
  // All input is offered at once, so a request for more input means a truncated stream; it ends
  // the loop and fails below. An output of 40000 bytes arrives as 16384, 16384 and 7232.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return fail("datos comprimidos dañados");
  return out;
}

}  // namespace qv::shell
