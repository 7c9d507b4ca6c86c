/*
 * Turns the program's languages and the user's locales into groups of dictionary names, one group
 * per language. Names are parsed into tags and unusable ones dropped; the program's tags are
 * queued ahead of the user's single tag, and the first tag of a language fixes its group's place.
 * Only names are built here, with no look at which dictionaries exist.
 */
#include "shell/spelling.h"

#include <algorithm>
#include <optional>

namespace qv::shell {
namespace {

struct Tag {
  std::string language;  // "es"
  std::string country;   // "MX", or empty
};

// The empty check matters because std::all_of is true for an empty range.
bool all_of(const std::string& s, bool (*pred)(char)) {
  return !s.empty() && std::all_of(s.begin(), s.end(), pred);
}
bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// "es_MX.UTF-8@euro", "es-MX", "es": language and country; none for "C",
// "POSIX" and anything that is no locale name.
std::optional<Tag> parse_tag(std::string name) {
  name = name.substr(0, name.find_first_of(".@"));
  auto sep = name.find_first_of("_-");
  // "es_MX.UTF-8@euro" has been cut to "es_MX" and splits into "es" and "MX"; with no separator
  // the whole name is the language.
  Tag tag{name.substr(0, sep), sep == std::string::npos ? "" : name.substr(sep + 1)};
  // This is where "C" (one letter) and "POSIX" (five) drop out.
  if (tag.language.size() < 2 || tag.language.size() > 3 || !all_of(tag.language, is_letter)) {
    return std::nullopt;
  }
  // Two letters or three digits, as in "es_419". "zh_Hans_CN" leaves "Hans_CN" here and is
  // rejected.
  if (!tag.country.empty() && !(tag.country.size() == 2 && all_of(tag.country, is_letter)) &&
      !(tag.country.size() == 3 && all_of(tag.country, is_digit))) {
    return std::nullopt;
  }
  if (sep != std::string::npos && tag.country.empty()) return std::nullopt;
  for (char& c : tag.language) c = static_cast<char>(c | 0x20);
  for (char& c : tag.country) {
    // Clearing the case bit would corrupt a digit, so digits are skipped.
    if (is_letter(c)) c = static_cast<char>(c & ~0x20);
  }
  return tag;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c & ~0x20);
  return s;
}

void add(std::vector<std::string>& names, std::string name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

}  // namespace

std::vector<std::vector<std::string>> spelling_candidates(
    const std::vector<std::string>& languages, const std::vector<std::string>& user_locales) {
  std::optional<Tag> user;
  for (const auto& name : user_locales) {
    if ((user = parse_tag(name))) break;
  }
  std::vector<Tag> wanted;
  for (const auto& name : languages) {
    if (auto tag = parse_tag(name)) wanted.push_back(*tag);
  }
  if (user) wanted.push_back(*user);

  std::vector<std::vector<std::string>> groups;
  std::vector<std::string> seen;
  for (const auto& tag : wanted) {
    // With {"es"} and a user locale "es_MX", the user's tag is skipped here, but its country
    // already leads the "es" group.
    if (std::find(seen.begin(), seen.end(), tag.language) != seen.end()) continue;
    seen.push_back(tag.language);
    std::vector<std::string> names;
    // The user's own variant of a language first, then the one asked for, the
    // language alone and its home country's.
    if (user && user->language == tag.language && !user->country.empty()) {
      add(names, user->language + "_" + user->country);
    }
    if (!tag.country.empty()) add(names, tag.language + "_" + tag.country);
    add(names, tag.language);
    // The home country is taken to be the doubled code: "es" gives "es_ES". For the case above the
    // group is es_MX, es, es_ES.
    if (tag.language.size() == 2) add(names, tag.language + "_" + upper(tag.language));
    groups.push_back(std::move(names));
  }
  return groups;
}

}  // namespace qv::shell
