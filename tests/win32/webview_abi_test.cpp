// The generated web view declarations against the facts file, read here without the
// generator: every method's vtable slot as the compiler placed it, every interface's
// IID, the enums' values and the structs' layout. The facts are the repository's copy,
// compiled in; the probe header only names what was declared.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/facts.h"
#include "support/vtable_slot.h"
#include "webview_abi_probe.h"

namespace qv::webview {
namespace {

using nlohmann::json;
using Name = std::pair<std::string, std::string>;

using test::vtable_slot;

// Offset and size are kept apart so that a field of the wrong width is caught even when it starts
// at the right byte.
struct Field {
  std::size_t offset;
  std::size_t size;
};

// What the compiler made of the declarations, keyed by their spelled names so that the strings of
// the facts can look them up. An empty slot marks a method that is declared but not virtual, which
// the slot test reports differently from a name that is absent.
struct Compiled {
  std::map<Name, std::optional<std::size_t>> slots;
  std::map<std::string, GUID> iids;           // iid_of<T>()
  std::map<std::string, GUID> iid_constants;  // IID_T
  // Widened to long long, so an unsigned 32-bit enum's 0xFFFFFFFF is stored as 4294967295 and not
  // as -1, the way a JSON number in the facts would read.
  std::map<Name, long long> enum_values;
  std::map<std::string, std::size_t> enum_sizes;
  std::map<Name, Field> fields;
  std::map<std::string, std::size_t> struct_sizes;
};

// Measured on the first call and constant afterwards, so the tests can hold iterators into its
// maps. The probe header supplies lists of names; each list is expanded with a macro that is
// defined just before it and undefined just after.
const Compiled& compiled() {
  static const Compiled measured = [] {
    Compiled c;
// The # operator turns the names into the text of the key, while the same tokens form the member
// pointer to measure, so key and measurement cannot drift apart.
#define QV_SLOT(I, M) c.slots[{#I, #M}] = vtable_slot(&I::M);
    QV_WEBVIEW_METHODS(QV_SLOT)
#undef QV_SLOT
#define QV_IID(I)           \
  c.iids[#I] = iid_of<I>(); \
  c.iid_constants[#I] = IID_##I;
    QV_WEBVIEW_INTERFACES(QV_IID)
#undef QV_IID
#define QV_ENUM(E, V)                                  \
  c.enum_values[{#E, #V}] = static_cast<long long>(V); \
  c.enum_sizes[#E] = sizeof(E);
    QV_WEBVIEW_ENUM_MEMBERS(QV_ENUM)
#undef QV_ENUM
#define QV_FIELD(S, F)                                 \
  c.fields[{#S, #F}] = {offsetof(S, F), sizeof(S::F)}; \
  c.struct_sizes[#S] = sizeof(S);
    QV_WEBVIEW_FIELDS(QV_FIELD)
#undef QV_FIELD
    return c;
  }();
  return measured;
}

// Parsed on the first call and kept for the whole run. That lifetime matters: slots_of_the_facts
// and the struct test store pointers to elements inside this document instead of copies.
const json& facts() {
  static const json parsed = [] {
    auto bytes = test::facts::find("abi-full.json");
    return json::parse(bytes->begin(), bytes->end());
  }();
  return parsed;
}

// Lists at most 25 problems, one per line, so that one early shift in a vtable does not flood the
// output. With 30 problems it prints the first 25 and then "... 5 more".
std::string joined(const std::vector<std::string>& problems) {
  std::string out;
  for (std::size_t i = 0; i < problems.size() && i < 25; ++i) out += "\n  " + problems[i];
  if (problems.size() > 25) out += "\n  ... " + std::to_string(problems.size() - 25) + " more";
  return out;
}

// One expected method position, with the inherited slots already counted in.
struct Slot {
  std::string interface_name;
  std::string method;
  std::size_t slot;
};

// From the facts alone: IUnknown's three slots, then each base's methods in order.
std::vector<Slot> slots_of_the_facts(std::vector<std::string>& problems) {
  // Indexed before any slot is computed, because the facts may list a derived interface ahead of
  // its base.
  std::map<std::string, const json*> by_name;
  for (const auto& i : facts().at("interfaces")) by_name[i.at("name")] = &i;
  // Gives the first slot after an interface's own methods by walking up its bases. With 5 methods
  // directly on IUnknown it returns 3 + 5 = 8, which is where an interface derived from it starts.
  // Each base must be listed in the facts or be IUnknown, otherwise at() throws. It is a
  // std::function because the lambda calls itself.
  std::function<std::size_t(const std::string&)> end_of = [&](const std::string& name) {
    // Spelled as size_t because both returns must deduce the same type; a plain 3 would be an int
    // and not compile.
    if (name == "IUnknown") return std::size_t{3};
    const json& i = *by_name.at(name);
    return end_of(i.at("base")) + i.at("methods").size();
  };
  std::vector<Slot> slots;
  for (const auto& i : facts().at("interfaces")) {
    const std::string name = i.at("name");
    std::size_t slot = end_of(i.at("base"));
    // A first_slot that disagrees is reported, but the numbering goes on from the computed slot,
    // so the expected positions do not depend on that field.
    if (i.at("first_slot").get<std::size_t>() != slot) {
      problems.push_back(name + ": the facts give first_slot " + i.at("first_slot").dump() +
                         ", its base ends at " + std::to_string(slot));
    }
    for (const auto& m : i.at("methods")) slots.push_back({name, m.at("name"), slot++});
  }
  return slots;
}

// Compares in both directions: each method of the facts must be declared at its slot, and each
// declared method must occur in the facts.
TEST(WebviewAbi, EveryMethodSitsInTheVtableSlotOfTheFacts) {
  std::vector<std::string> problems;
  auto expected = slots_of_the_facts(problems);
  // With an empty list the loop below would check nothing.
  ASSERT_GT(expected.size(), 0u);
  for (const auto& e : expected) {
    const std::string where = e.interface_name + "." + e.method;
    auto found = compiled().slots.find({e.interface_name, e.method});
    if (found == compiled().slots.end()) {
      problems.push_back(where + ": not declared");
    } else if (!found->second) {
      problems.push_back(where + ": not virtual");
    } else if (*found->second != e.slot) {
      problems.push_back(where + ": slot " + std::to_string(*found->second) + ", the facts give " +
                         std::to_string(e.slot));
    }
  }
  // Nothing declared that the facts lack.
  std::set<Name> known;
  // The names alone serve the reverse check; slots were already compared above.
  for (const auto& e : expected) known.insert({e.interface_name, e.method});
  for (const auto& [name, slot] : compiled().slots) {
    (void)slot;
    if (!known.contains(name))
      problems.push_back(name.first + "." + name.second + ": not in the facts");
  }
  EXPECT_TRUE(problems.empty()) << expected.size() << " methods checked:" << joined(problems);
}

// Checks two routes to each IID, the iid_of template and the IID_ constant, since either could be
// wrong without the other.
TEST(WebviewAbi, EveryInterfaceHasTheIidOfTheFacts) {
  std::vector<std::string> problems;
  std::size_t checked = 0;
  for (const auto& i : facts().at("interfaces")) {
    const std::string name = i.at("name");
    // IIDFromString accepts the braced form, while the facts store the bare digits.
    const std::string text = "{" + i.at("iid").get<std::string>() + "}";
    // Widening character by character is enough here, as a well-formed IID is plain ASCII.
    std::wstring wide(text.begin(), text.end());
    GUID fact{};
    // Stops the whole test: text that does not parse leaves no value to compare with.
    ASSERT_EQ(IIDFromString(wide.c_str(), &fact), S_OK) << name << " " << text;
    auto traced = compiled().iids.find(name);
    if (traced == compiled().iids.end()) {
      problems.push_back(name + ": not declared");
      continue;
    }
    ++checked;
    if (!IsEqualGUID(traced->second, fact)) problems.push_back(name + ": iid_of differs");
    // at() finds the name whenever iids has it, because one macro expansion fills both maps.
    if (!IsEqualGUID(compiled().iid_constants.at(name), fact)) {
      problems.push_back("IID_" + name + " differs");
    }
  }
  // The loop walks the facts, so an extra declared interface would go unseen there; the count
  // exposes it.
  EXPECT_EQ(compiled().iids.size(), facts().at("interfaces").size()) << "declared interfaces";
  EXPECT_TRUE(problems.empty()) << checked << " interfaces checked:" << joined(problems);
}

TEST(WebviewAbi, EnumsAre32BitWithTheValuesOfTheFacts) {
  std::vector<std::string> problems;
  std::size_t members = 0;
  for (const auto& [name, list] : facts().at("enums").items()) {
    auto size = compiled().enum_sizes.find(name);
    // Sizes are recorded while expanding members, so an enum is known here only if it declares at
    // least one.
    if (size == compiled().enum_sizes.end()) {
      problems.push_back(name + ": not declared");
      continue;
    }
    if (size->second != 4)
      problems.push_back(name + ": " + std::to_string(size->second) + " bytes");
    // Each member is a pair: its name at index 0 and its value at index 1.
    for (const auto& member : list) {
      ++members;
      auto value = compiled().enum_values.find({name, member[0]});
      if (value == compiled().enum_values.end()) {
        problems.push_back(member[0].get<std::string>() + ": not declared");
      } else if (value->second != member[1].get<long long>()) {
        problems.push_back(member[0].get<std::string>() + " = " + std::to_string(value->second) +
                           ", the facts give " + member[1].dump());
      }
    }
  }
  // Catches declared members that the facts lack, which the loop above never visits.
  EXPECT_EQ(compiled().enum_values.size(), members) << "declared enum members";
  EXPECT_TRUE(problems.empty()) << joined(problems);
}

// Natural alignment of the field types the facts use.
std::size_t size_of_type(const std::string& type) {
  // For these types alignment equals size, which the layout arithmetic below relies on. A field
  // type missing from the table makes at() throw, so it cannot be skipped unnoticed.
  static const std::map<std::string, std::size_t> sizes = {
      {"BYTE", 1}, {"BOOL", 4}, {"UINT32", 4}, {"INT32", 4}, {"INT64", 8}};
  return sizes.at(type);
}

TEST(WebviewAbi, StructsHaveTheLayoutOfTheFacts) {
  std::vector<std::string> problems;
  // The facts state a total size for typedefs but not for plain structs, hence the optional.
  struct Layout {
    const json* fields;
    std::optional<std::size_t> size;
  };
  std::map<std::string, Layout> layouts;
  for (const auto& [name, fields] : facts().at("structs").items()) layouts[name] = {&fields, {}};
  for (const auto& [name, def] : facts().at("typedefs").items()) {
    layouts[name] = {&def.at("layout"), def.at("size").get<std::size_t>()};
  }
  for (const auto& [name, layout] : layouts) {
    const json* fields = layout.fields;
    std::size_t offset = 0;
    std::size_t alignment = 1;
    for (const auto& f : *fields) {
      std::size_t size = size_of_type(f.at("type"));
      // Rounds up to the field's alignment: an INT32 after a single BYTE moves from offset 1 to (1
      // + 3) / 4 * 4 = 4.
      offset = (offset + size - 1) / size * size;
      alignment = std::max(alignment, size);
      auto found = compiled().fields.find({name, f.at("name")});
      if (found == compiled().fields.end()) {
        problems.push_back(name + "." + f.at("name").get<std::string>() + ": not declared");
      } else if (found->second.offset != offset || found->second.size != size) {
        problems.push_back(name + "." + f.at("name").get<std::string>() + ": at " +
                           std::to_string(found->second.offset) + " with " +
                           std::to_string(found->second.size) + " bytes, the facts give " +
                           std::to_string(offset) + " with " + std::to_string(size));
      }
      offset += size;
    }
    // Adds the tail padding: an INT64 and a BYTE end at offset 9, and (9 + 7) / 8 * 8 gives 16
    // bytes.
    std::size_t total = (offset + alignment - 1) / alignment * alignment;
    // Checks the facts against themselves: the stated size must match the listed fields.
    if (layout.size && *layout.size != total) {
      problems.push_back(name + ": the facts give " + std::to_string(*layout.size) +
                         " bytes for fields that take " + std::to_string(total));
    }
    auto size = compiled().struct_sizes.find(name);
    // A missing size is not reported again, since the loop above already named each undeclared
    // field.
    if (size != compiled().struct_sizes.end() && size->second != total) {
      problems.push_back(name + ": " + std::to_string(size->second) + " bytes, the facts give " +
                         std::to_string(total));
    }
  }
  EXPECT_TRUE(problems.empty()) << joined(problems);
}

// A check the facts file cannot pass on its own: what public records of the runtime
// give for the interfaces the program leans on most (their IIDs, and where some
// methods sit), written down here by hand. Program and stand-in are both built from
// the facts, so a wrong fact would otherwise pass every test of theirs together.
struct Recorded {
  const char* interface_name;
  const wchar_t* iid;
  GUID compiled_iid;
  std::vector<std::pair<const char*, std::optional<std::size_t>>> slots;  // name, compiled
  // Matched by position with slots, so both lists must keep the same order and length.
  std::vector<std::size_t> recorded_slots;
};

TEST(WebviewAbi, AgreesWithPublicRecordsOfTheInterfacesTheProgramUses) {
  // Slots count inherited methods too, which is why those of derived interfaces start high. An
  // entry with empty lists has just its IID checked.
  const Recorded records[] = {
      {"ICoreWebView2Environment",
       L"{b96d755e-0319-4e92-a296-23436f46a1fc}",
       iid_of<ICoreWebView2Environment>(),
       {{"CreateCoreWebView2Controller",
         vtable_slot(&ICoreWebView2Environment::CreateCoreWebView2Controller)}},
       {3}},
      {"ICoreWebView2Controller",
       L"{4d00c0d1-9434-4eb6-8078-8697a560334f}",
       iid_of<ICoreWebView2Controller>(),
       {{"get_IsVisible", vtable_slot(&ICoreWebView2Controller::get_IsVisible)},
        {"put_Bounds", vtable_slot(&ICoreWebView2Controller::put_Bounds)},
        {"put_ZoomFactor", vtable_slot(&ICoreWebView2Controller::put_ZoomFactor)},
        {"SetBoundsAndZoomFactor", vtable_slot(&ICoreWebView2Controller::SetBoundsAndZoomFactor)},
        {"MoveFocus", vtable_slot(&ICoreWebView2Controller::MoveFocus)}},
       {3, 6, 8, 11, 12}},
      {"ICoreWebView2Controller2",
       L"{c979903e-d4ca-4228-92eb-47ee3fa96eab}",
       iid_of<ICoreWebView2Controller2>(),
       {},
       {}},
      {"ICoreWebView2Controller3",
       L"{f9614724-5d2b-41dc-aef7-73d62b51543b}",
       iid_of<ICoreWebView2Controller3>(),
       {{"get_RasterizationScale", vtable_slot(&ICoreWebView2Controller3::get_RasterizationScale)},
        {"put_RasterizationScale", vtable_slot(&ICoreWebView2Controller3::put_RasterizationScale)},
        {"put_BoundsMode", vtable_slot(&ICoreWebView2Controller3::put_BoundsMode)}},
       {28, 29, 35}},
      {"ICoreWebView2",
       L"{76eceacb-0462-4d94-ac83-423a6793775e}",
       iid_of<ICoreWebView2>(),
       {{"get_Settings", vtable_slot(&ICoreWebView2::get_Settings)},
        {"Navigate", vtable_slot(&ICoreWebView2::Navigate)},
        {"add_NavigationStarting", vtable_slot(&ICoreWebView2::add_NavigationStarting)}},
       {3, 5, 7}},
      {"ICoreWebView2_18",
       L"{7a626017-28be-49b2-b865-3ba2b3522d90}",
       iid_of<ICoreWebView2_18>(),
       {{"add_LaunchingExternalUriScheme",
         vtable_slot(&ICoreWebView2_18::add_LaunchingExternalUriScheme)}},
       {117}},
      {"ICoreWebView2Settings",
       L"{e562e4f0-d7fa-43ac-8d71-c05150499f00}",
       iid_of<ICoreWebView2Settings>(),
       {{"get_IsScriptEnabled", vtable_slot(&ICoreWebView2Settings::get_IsScriptEnabled)}},
       {3}},
  };
  for (const auto& r : records) {
    GUID recorded{};
    ASSERT_EQ(IIDFromString(r.iid, &recorded), S_OK) << r.interface_name;
    EXPECT_TRUE(IsEqualGUID(r.compiled_iid, recorded)) << r.interface_name << ": IID";
    // Must come before the loop, which indexes both lists with the same k.
    ASSERT_EQ(r.slots.size(), r.recorded_slots.size()) << r.interface_name;
    for (std::size_t k = 0; k < r.slots.size(); ++k) {
      // An empty optional never equals a number, so a method that stopped being virtual fails here
      // too.
      EXPECT_EQ(r.slots[k].second, r.recorded_slots[k])
          << r.interface_name << "::" << r.slots[k].first;
    }
  }
}

}  // namespace
}  // namespace qv::webview
