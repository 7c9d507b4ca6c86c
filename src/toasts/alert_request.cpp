/*
 * Turns the argument object of a call into a toast request in two stages: decode_alert_in() checks
 * shape and types and keeps the values as given, then decode_alert() checks the kind, builds the
 * identity key and cleans the texts. The first problem found ends the work with an error. An
 * avatar that is a string but does not pass its test is the exception: it is dropped and the
 * request goes ahead without it.
 */
#include "toasts/alert_request.h"

#include <array>
#include <cstdint>

#include "shell/args.h"
#include "shell/text.h"

namespace qv::toasts {
namespace {

using nlohmann::json;

struct Unit {
  char32_t point;
  std::size_t size;
};

// One code point of UTF-8 at text[i]. A byte that does not start a well-formed
// sequence counts as one unit of its own, never as white space.
Unit next_unit(std::string_view text, std::size_t i) {
  // Lies above the last code point, U+10FFFF, so is_white_space() rejects it and clean() does not
  // trim stray bytes.
  constexpr char32_t kNotAPoint = 0xFFFFFFFF;
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t size = 0;
  char32_t point = 0;
  if (lead < 0x80) return {lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    size = 2;
    point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    size = 3;
    point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    size = 4;
    point = lead & 0x07;
  } else {
    return {kNotAPoint, 1};
  }
  if (i + size > text.size()) return {kNotAPoint, 1};
  for (std::size_t k = 1; k < size; ++k) {
    const auto byte = static_cast<unsigned char>(text[i + k]);
    // Only one byte is consumed here, so the byte that broke the sequence is read again as a
    // possible start.
    if ((byte & 0xC0) != 0x80) return {kNotAPoint, 1};
    // Each continuation byte adds six bits: E3 80 80 gives 0x3, then 0xC0, then 0x3000, the
    // ideographic space.
    point = (point << 6) | (byte & 0x3F);
  }
  return {point, size};
}

Error mismatch(std::string_view member, const json& value, std::string_view expected) {
  return fail("`" + std::string(member) + "`: invalid type: " + shell::describe_value(value) +
              ", expected " + std::string(expected));
}

constexpr std::array<const char*, 6> kMembers = {"kind", "id", "name", "text", "color", "avatar"};

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string clean(std::string_view text, std::size_t limit) {
  // With begin at the size and end at 0, a text that is empty or all white space leaves begin >=
  // end. Two blanks, "Ana" and one more blank end with begin 2 and end 5.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Unit unit = next_unit(text, i);
    if (!is_white_space(unit.point)) {
      if (begin == text.size()) begin = i;
      end = i + unit.size;
    }
    i += unit.size;
  }
  if (begin >= end) return {};
  return shell::shorten(text.substr(begin, end - begin), limit);
}

bool avatar_passes(std::string_view avatar) {
  return avatar.starts_with("data:image/") && avatar.size() < kAvatarBytesBelow;
}

Result<AlertIn> decode_alert_in(const json& value) {
  // The members in table order, each null when absent.
  std::array<const json*, kMembers.size()> given{};
  if (value.is_object()) {
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
      auto it = value.find(kMembers[i]);
      if (it != value.end()) given[i] = &*it;
    }
  } else if (value.is_array()) {
    if (value.size() < 3 || value.size() > 6) {
      return fail("invalid length " + std::to_string(value.size()) +
                  ", expected an array of 3 to 6 values");
    }
    for (std::size_t i = 0; i < value.size(); ++i) given[i] = &value[i];
  } else {
    return fail("invalid type: " + shell::describe_value(value) + ", expected struct AlertIn");
  }

  AlertIn in;
  // Index 1 (id) and index 5 (avatar) take their own branches below, so neither the null entry nor
  // the end of this array is ever used.
  std::string* strings[] = {&in.kind, nullptr, &in.name, &in.text, &in.color};
  for (std::size_t i = 0; i < kMembers.size(); ++i) {
    const json* member = given[i];
    const bool required = i <= 2;
    if (member == nullptr) {
      // An array has at least three values by now, so this failure can come only from an object.
      if (required) return fail("missing field `" + std::string(kMembers[i]) + "`");
      continue;
    }
    if (i == 1) {
      in.id = *member;  // any value, null included
    } else if (i == 5) {
      // A null avatar is the same as an absent one, whereas a null id is kept and later gives the
      // key null.
      if (member->is_null()) continue;
      if (!member->is_string()) return mismatch(kMembers[i], *member, "a string or null");
      in.avatar = member->get<std::string>();
    } else {
      if (!member->is_string()) return mismatch(kMembers[i], *member, "a string");
      *strings[i] = member->get<std::string>();
    }
  }
  return in;
}

Result<ToastRequest> decode_alert(const json& args) {
  auto value = shell::arg_value(args, kAlertKey, kAlertCommand);
  if (!value) return fail(value.error());
  auto in = decode_alert_in(value.value());
  if (!in) return fail(shell::mismatch_text(kAlertKey, kAlertCommand, in.error()));
  AlertIn& a = in.value();
  // Compared before any cleaning, so a kind with a blank around it is refused.
  if (a.kind != "online" && a.kind != "message") return fail(kUnknownKind);

  ToastRequest request;
  // Copied, because a.kind is moved into the payload two lines further on.
  request.kind = a.kind;
  request.key = identity_key(a.id);
  request.payload.kind = std::move(a.kind);
  request.payload.name = clean(a.name, kNameLimit);
  request.payload.text = clean(a.text, kTextLimit);
  request.payload.color = clean(a.color, kColorLimit);
  if (a.avatar && avatar_passes(*a.avatar)) request.payload.avatar = std::move(a.avatar);
  request.payload.count = 1;
  return request;
}

}  // namespace qv::toasts
