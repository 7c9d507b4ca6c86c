// Spell checking in the pages' text fields, with the dictionaries installed for
// the program's languages and the user's own.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace qv::shell::gtk {

// Turns spell checking on with one dictionary per language that has one, the
// program's languages first, then the user's own (locale names as the user's
// environment gives them); with none at all it stays off. Returns the dictionaries
// in use.
std::vector<std::string> enable_spell_checking(WebKitWebContext* context,
                                               const std::vector<std::string>& languages,
                                               const std::vector<std::string>& user_locales);

}  // namespace qv::shell::gtk
