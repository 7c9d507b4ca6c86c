// Failures are values: a Result holds either a value or a failure text.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace qv {

// A type of its own, so that a Result<std::string> can tell a failure text from a value.
struct Error {
  std::string text;
};

inline Error fail(std::string text) {
  return Error{std::move(text)};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Call only after ok(): on a failure std::get throws std::bad_variant_access, as error() does on
  // a success.
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T value_or(T fallback) const { return ok() ? value() : std::move(fallback); }
  const std::string& error() const { return std::get<1>(v_).text; }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  // The flag marks the failure, not the text, so fail("") still counts as one; error() on a
  // success gives an empty string here.
  Result(Error error) : error_(std::move(error.text)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

 private:
  std::string error_;
  bool failed_ = false;
};

}  // namespace qv
