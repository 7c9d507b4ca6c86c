// Which spelling dictionaries to ask the web engine for: one per language, the
// program's own languages first and then the user's, each as a list of names to
// try in turn (dictionaries are named lang_COUNTRY, "es_ES", as often as "es").
#pragma once

#include <string>
#include <vector>

namespace qv::shell {

// languages: the program's, e.g. {"es"}; user_locales: the user's in order of
// preference as the system gives them ("es_MX.UTF-8", "en", "C"). Only the first
// real user locale counts; "C" and "POSIX" are none.
std::vector<std::vector<std::string>> spelling_candidates(
    const std::vector<std::string>& languages, const std::vector<std::string>& user_locales);

}  // namespace qv::shell
