// The vtable slot of a virtual method, as the compiler laid it out: what the slot
// tests compare against the facts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace qv::test {

// On MinGW's C++ ABI a pointer to a virtual member function holds one more than the
// method's byte offset in the vtable (odd, unlike any function address), and no
// this-adjustment for a single chain of bases.
template <class M>
std::optional<std::size_t> vtable_slot(M method) {
  struct Raw {
    std::uintptr_t ptr;
    std::ptrdiff_t adjust;
  };
  static_assert(sizeof(M) == sizeof(Raw));
  Raw raw;
  std::memcpy(&raw, &method, sizeof raw);
  if ((raw.ptr & 1) == 0 || raw.adjust != 0) return std::nullopt;
  return (raw.ptr - 1) / sizeof(void*);
}

}  // namespace qv::test
