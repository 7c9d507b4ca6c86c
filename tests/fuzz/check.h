// Fuzz targets state their properties with QV_CHECK: a violation aborts, which
// libFuzzer reports as a crash and keeps the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace qv::fuzz {

[[noreturn]] inline void violated(const char* property, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, property);
  std::abort();
}

}  // namespace qv::fuzz

#define QV_CHECK(property) \
  ((property) ? static_cast<void>(0) : ::qv::fuzz::violated(#property, __FILE__, __LINE__))
