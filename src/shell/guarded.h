// The edge between code that may throw and the code that called it back: the
// toolkit, the bus, the web engine, the system or a thread's own start. Nothing may
// be thrown across it (C code does not unwind, and a thread ends the program), so
// what is thrown there is reported on stderr with the place's name and the callback
// goes on with its fallback.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

namespace qv::shell {

// One line on stderr: "fallo en WHERE: WHAT", WHAT cut short and on one line.
// A null what is an exception that says nothing of itself.
void report_failure(const char* where, const char* what) noexcept;

// Runs fn and returns its value; when it throws, reports where and returns fallback.
template <class T, class Fn>
requires std::is_convertible_v<std::invoke_result_t<Fn&>, T> T guarded(const char* where,
                                                                       T fallback, Fn&& fn)
noexcept {
  static_assert(std::is_nothrow_move_constructible_v<T>);
  try {
    return fn();
  } catch (const std::exception& e) {
    report_failure(where, e.what());
  } catch (...) {
    report_failure(where, nullptr);
  }
  return fallback;
}

// The same for work that gives nothing back.
template <class Fn>
requires std::is_void_v<std::invoke_result_t<Fn&>>
void guarded(const char* where, Fn&& fn) noexcept {
  try {
    fn();
  } catch (const std::exception& e) {
    report_failure(where, e.what());
  } catch (...) {
    report_failure(where, nullptr);
  }
}

}  // namespace qv::shell
