#include "shell/call_text.h"

#include <optional>
#include <utility>
#include <vector>

namespace qv::shell {
namespace {

using nlohmann::json;

// The call object and its argument object hold an argument's value.
constexpr std::size_t kCallFrame = 2;
constexpr std::size_t kMaxCallDepth = kMaxValueDepth + kCallFrame;

std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high(unsigned unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low(unsigned unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code unit of a \uXXXX escape at text[at], if there is one.
std::optional<unsigned> escape_at(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  return hex4(text, at + 2);
}

// Builds the call's value from the parser's events as the parser's own builder
// would, except that a container starting deeper than a call may nest is left out,
// and so is everything inside it.
class CallReader final : public nlohmann::json_sax<json> {
 public:
  explicit CallReader(CallText& read) : read_(read) {}

  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(number_integer_t value) override { return add(value); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  bool number_float(number_float_t value, const string_t&) override { return add(value); }
  bool string(string_t& value) override { return add(std::move(value)); }
  bool binary(binary_t& value) override { return add(std::move(value)); }
  bool start_object(std::size_t) override { return open(json::value_t::object); }
  bool start_array(std::size_t) override { return open(json::value_t::array); }

  bool key(string_t& name) override {
    // Keys of the call object are at depth 1, those of its argument object at 2.
    const std::size_t depth = open_.size();
    if (depth == 1) call_key_is_args_ = name == "args";
    if (depth == 2 && in_args_) arg_key_ = name;
    key_ = std::move(name);
    return true;
  }

  bool end_object() override {
    // A member of the call object ends; if it was the argument object, so are they.
    if (open_.size() == 2) in_args_ = false;
    open_.pop_back();
    return true;
  }
  bool end_array() override {
    open_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool open(json::value_t type) {
    // depth containers hold this one: the text nests depth + 1 levels here.
    const std::size_t depth = open_.size();
    if (depth + 1 > kMaxCallDepth) {
      if (in_args_ && depth >= kCallFrame) {
        if (read_.too_deep_arg.empty()) read_.too_deep_arg = arg_key_;
      } else {
        read_.too_deep = true;
      }
      // Neither this container nor anything inside it is built; a member it would
      // have been is gone, with any earlier value of that name.
      json* parent = open_.back();
      if (parent != nullptr && parent->is_object()) parent->erase(key_);
      open_.push_back(nullptr);
      return true;
    }
    if (depth == 1 && call_key_is_args_ && type == json::value_t::object) in_args_ = true;
    open_.push_back(add_value(json(type)));
    return true;
  }

  template <class Value>
  bool add(Value&& value) {
    add_value(json(std::forward<Value>(value)));
    return true;
  }

  // Where the value now is; none inside a container left out.
  json* add_value(json&& value) {
    if (open_.empty()) {
      read_.call = std::move(value);
      return &read_.call;
    }
    json* parent = open_.back();
    if (parent == nullptr) return nullptr;
    if (parent->is_array()) {
      parent->get_ref<json::array_t&>().push_back(std::move(value));
      return &parent->get_ref<json::array_t&>().back();
    }
    json& member = (*parent)[std::move(key_)];
    member = std::move(value);
    return &member;
  }

  CallText& read_;
  // The containers open now, outermost first; none for one left out.
  std::vector<json*> open_;
  std::string key_;  // of the member whose value comes next
  // Which part of the call the parser is in: whether the last member name of the
  // call object was "args", whether the argument object is open, the last argument name.
  bool call_key_is_args_ = false;
  bool in_args_ = false;
  std::string arg_key_;
};

}  // namespace

std::string replace_lone_surrogates(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  // Backslashes pair up from the left: outside strings there are none in JSON, so
  // this pairing is the one of every string in the text.
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      ++i;
      continue;
    }
    const auto unit = escape_at(text, i);
    if (!unit) {
      i += 2;
      continue;
    }
    if (is_high(*unit)) {
      const auto next = escape_at(text, i + 6);
      if (next && is_low(*next)) {
        i += 12;
        continue;
      }
    } else if (!is_low(*unit)) {
      i += 6;
      continue;
    }
    out.append(text.substr(copied, i - copied));
    out += "\\ufffd";
    i += 6;
    copied = i;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

CallText read_call_text(std::string_view raw) {
  CallText read;
  CallReader reader(read);
  // Only a \u escape can be a lone surrogate; a text without one is read as it is.
  const bool parsed = raw.find("\\u") == std::string_view::npos
                          ? json::sax_parse(raw, &reader)
                          : json::sax_parse(replace_lone_surrogates(raw), &reader);
  if (!parsed) read.call = nullptr;
  return read;
}

std::string too_long_text(std::size_t bytes) {
  return "llamada demasiado grande: " + std::to_string(bytes) + " bytes (el máximo es " +
         std::to_string(kMaxCallTextBytes) + ")";
}

std::string with_call_limit(std::string_view script) {
  constexpr std::string_view kLimit = "__QV_MAX_CALL_TEXT_BYTES__";
  const std::string limit = std::to_string(kMaxCallTextBytes);
  std::string out(script);
  for (auto at = out.find(kLimit); at != std::string::npos; at = out.find(kLimit, at)) {
    out.replace(at, kLimit.size(), limit);
  }
  return out;
}

std::string leading_call_id(std::string_view text) {
  constexpr std::string_view kStart = R"({"id":)";
  if (text.substr(0, kStart.size()) != kStart) return "null";
  std::size_t at = kStart.size();
  std::size_t end = at + (at < text.size() && text[at] == '-' ? 1 : 0);
  std::size_t digits = end;
  while (end < text.size() && end - digits < 18 && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == digits || end >= text.size() || (text[end] != ',' && text[end] != '}')) return "null";
  if (text[digits] == '0' && end - digits > 1) return "null";  // not as JSON writes it
  return std::string(text.substr(at, end - at));
}

}  // namespace qv::shell
