// The brotli decoder compiled into the Windows build: the shipped pages as the build
// compressed them, and streams it must refuse.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "lib/resources.h"
#include "lib/shipped_pages.h"
#include "shell/codec.h"

namespace qv::shell {
namespace {

const std::map<std::string, std::string> kPageSources = {
#include "shipped_page_sources.inc"
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::span<const std::uint8_t> bytes_of(const std::vector<std::uint8_t>& bytes) {
  return bytes;
}

// Every shipped page's name ("index.html") and its stored stream.
std::map<std::string, std::span<const std::uint8_t>> stored_pages() {
  std::map<std::string, std::span<const std::uint8_t>> pages;
  for (std::string_view name : resources::names()) {
    if (!name.starts_with("pages/") || !name.ends_with(".br")) continue;
    std::string page(name.substr(6, name.size() - 9));
    pages.emplace(page, *resources::find(name));
  }
  return pages;
}

// A stream of uncompressed meta-blocks, 65536 bytes at most each, so that
// a test's stream needs no encoder and no encoder's version changes it.
std::vector<std::uint8_t> uncompressed_stream(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  auto put = [&](std::uint32_t value, int width) {
    bits |= value << count;
    for (count += width; count >= 8; count -= 8, bits >>= 8) out.push_back(bits & 0xFF);
  };
  auto to_byte = [&] { put(0, (8 - count) % 8); };
  put(0, 1);  // a window of 64 KiB
  for (std::size_t at = 0; at < text.size(); at += 65536) {
    std::string_view block = text.substr(at, 65536);
    // Not last, four nibbles of length, uncompressed.
    put(0, 1);
    put(0, 2);
    put(static_cast<std::uint32_t>(block.size() - 1), 16);
    put(1, 1);
    to_byte();
    out.insert(out.end(), block.begin(), block.end());
  }
  put(1, 1);  // last, and empty
  put(1, 1);
  to_byte();
  return out;
}

TEST(BrotliDecompress, EveryShippedPageIsTheFileTheBuildCompressed) {
  auto pages = stored_pages();
  std::vector<std::string> names;
  for (const auto& [name, stored] : pages) names.push_back(name);
  std::vector<std::string> sources;
  for (const auto& [name, path] : kPageSources) sources.push_back(name);
  ASSERT_EQ(names, sources);

  for (const auto& [name, stored] : pages) {
    std::string source = read_file(kPageSources.at(name));
    ASSERT_FALSE(source.empty()) << kPageSources.at(name);
    auto decoded = brotli_decompress(stored);
    ASSERT_TRUE(decoded) << name << ": " << decoded.error();
    EXPECT_EQ(decoded.value(), source) << name;
    // And served as that.
    auto served = shipped_page(name);
    ASSERT_TRUE(served) << name;
    EXPECT_EQ(served->bytes, source) << name;
  }
}

TEST(BrotliDecompress, OutputOfManyBuffersAndNone) {
  // Longer than the decoder's output buffer many times over, in several meta-blocks,
  // with no two buffers alike.
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += std::to_string(i) + ' ';
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"many buffers", text},
      {"one byte", "x"},
      {"a block and a byte", text.substr(0, 65537)},
  };
  for (const auto& c : cases) {
    auto decoded = brotli_decompress(bytes_of(uncompressed_stream(c.text)));
    ASSERT_TRUE(decoded) << c.what << ": " << decoded.error();
    EXPECT_EQ(decoded.value(), c.text) << c.what;
  }
  // The empty stream: last and empty at once.
  const std::uint8_t empty[] = {0x06};
  auto decoded = brotli_decompress(empty);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded.value(), "");
}

TEST(BrotliDecompress, EveryCutShortStreamFails) {
  for (const auto& [name, stored] : stored_pages()) {
    for (std::size_t size = 0; size < stored.size(); ++size) {
      auto decoded = brotli_decompress(stored.first(size));
      ASSERT_FALSE(decoded) << name << " cut to " << size << " of " << stored.size() << " bytes";
      EXPECT_EQ(decoded.error(), "datos comprimidos dañados");
    }
  }
  // Cut where a meta-block ends and the next is still to come, and before the last.
  std::string text(70000, 'q');
  auto stream = uncompressed_stream(text);
  for (std::size_t size : {std::size_t{3 + 65536}, stream.size() - 1}) {
    auto decoded = brotli_decompress(bytes_of(stream).first(size));
    ASSERT_FALSE(decoded) << "cut to " << size;
    EXPECT_EQ(decoded.error(), "datos comprimidos dañados");
  }
}

TEST(BrotliDecompress, StreamsAgainstTheFormatFail) {
  auto with = [](std::vector<std::uint8_t> stream, std::size_t at, std::uint8_t bits) {
    stream.at(at) |= bits;
    return stream;
  };
  const auto one = uncompressed_stream("A");  // header 3 bytes, 'A', the last block
  struct Case {
    const char* what;
    std::vector<std::uint8_t> stream;
  };
  const Case cases[] = {
      {"metadata block with its reserved bit set", {0x1C}},
      {"window size of the large-window extension", {0x11}},
      {"length with a leading zero nibble", {0x04, 0x00, 0x00, 0x01, 'A', 0x03}},
      {"padding before stored bytes not zero", with(one, 2, 0x80)},
      {"padding after the last block not zero", with(one, 4, 0x80)},
  };
  ASSERT_TRUE(brotli_decompress(bytes_of(one)));  // the cases' base is sound
  for (const auto& c : cases) {
    auto decoded = brotli_decompress(bytes_of(c.stream));
    ASSERT_FALSE(decoded) << c.what;
    EXPECT_EQ(decoded.error(), "datos comprimidos dañados") << c.what;
  }
}

}  // namespace
}  // namespace qv::shell
