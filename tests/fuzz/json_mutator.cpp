// The mutator of the JSON targets. Byte mutations of JSON text seldom give a member
// a value of another type, drop one or move a value elsewhere, yet that is where
// decoders go wrong; so half of the mutations read the input as JSON texts (one
// per piece between NUL bytes) and change the tree of one of them. The rest, and
// every input that does not read, get libFuzzer's own mutations.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json_depth.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

using json = nlohmann::ordered_json;
using Random = std::minstd_rand;

// Deeper trees are left to byte mutations: writing one out recurses.
constexpr int kMaxTreeDepth = 256;

// The member names the program's readers look for.
constexpr std::array<const char*, 30> kNames = {
    "id",     "cmd",        "args",      "alert",   "kind",       "name",
    "text",   "color",      "avatar",    "cwd",     "startup_id", "permissions",
    "grant",  "identifier", "commands",  "windows", "contexts",   "local",
    "remote", "comment",    "width",     "height",  "x",          "y",
    "prev_x", "prev_y",     "maximized", "visible", "decorated",  "fullscreen"};

std::size_t below(Random& random, std::size_t n) {
  return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
}

json scalar(Random& random) {
  switch (below(random, 12)) {
    case 0:
      return nullptr;
    case 1:
      return below(random, 2) == 0;
    case 2:
      return 0;
    case 3:
      return -1;
    case 4:
      return 4294967296ull;
    case 5:
      return 18446744073709551615ull;
    case 6:
      return 1.5;
    case 7:
      return "";
    case 8:
      return "https://{primary}/*";
    case 9:
      return "data:image/png;base64,";
    case 10:
      return kNames[below(random, kNames.size())];
    default:
      return std::string(below(random, 300), 'a');
  }
}

// Every value of the tree, the root first.
std::vector<json*> nodes(json& root) {
  std::vector<json*> all{&root};
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i]->is_structured()) {
      for (json& child : *all[i]) all.push_back(&child);
    }
  }
  return all;
}

void mutate_string(std::string& text, Random& random) {
  if (below(random, 4) == 0) {
    text = kNames[below(random, kNames.size())];
    return;
  }
  const std::size_t size = text.size();
  text.resize(size + 16);
  text.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(text.data()), size, text.size()));
}

// One member of an object, by position.
json::iterator member(json& object, Random& random) {
  auto it = object.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(below(random, object.size())));
  return it;
}

void mutate_tree(json& root, Random& random) {
  std::vector<json*> all = nodes(root);
  json& node = *all[below(random, all.size())];
  switch (below(random, 8)) {
    case 0:
      node = scalar(random);
      return;
    case 1:
      node = below(random, 2) == 0 ? json::array({node}) : json::object({{"args", node}});
      return;
    case 2:
      if (node.is_structured() && !node.empty()) {
        if (node.is_object()) {
          const std::string key = member(node, random).key();
          node.erase(key);
        } else {
          node.erase(below(random, node.size()));
        }
      }
      return;
    case 3:
      if (node.is_object()) {
        node[kNames[below(random, kNames.size())]] = scalar(random);
      } else if (node.is_array()) {
        node.push_back(scalar(random));
      }
      return;
    case 4: {
      // Another value in its place, copied first: it may be inside the one replaced.
      const json copy = *all[below(random, all.size())];
      node = copy;
      return;
    }
    case 5:
      if (node.is_object() && !node.empty()) {
        auto it = member(node, random);
        std::string key = it.key();
        json value = std::move(it.value());
        node.erase(key);
        mutate_string(key, random);
        node[key] = std::move(value);
      }
      return;
    case 6:
      if (node.is_string()) mutate_string(node.get_ref<std::string&>(), random);
      return;
    default:
      if (node.is_number()) node = node.get<double>() * 1e300;
      return;
  }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
  Random random(seed);
  if (below(random, 2) == 0) return LLVMFuzzerMutate(data, size, max_size);

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t end = input.find('\0', start);
    pieces.push_back(input.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const std::size_t chosen = below(random, pieces.size());
  json tree = json::parse(pieces[chosen], nullptr, false);
  if (tree.is_discarded() || qv::fuzz::json_depth(tree) > kMaxTreeDepth) {
    return LLVMFuzzerMutate(data, size, max_size);
  }
  mutate_tree(tree, random);
  const std::string written = tree.dump(-1, ' ', false, json::error_handler_t::replace);

  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += '\0';
    out += i == chosen ? std::string_view(written) : pieces[i];
  }
  if (out.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}
