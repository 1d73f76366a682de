// The one value-and-error type of the core.
//
// A Result holds a value and an error. Most functions return either a value
// (success) or an error (with a default value), but a few hand back a partial
// value beside their error, so both are always present.
#pragma once

#include <utility>

#include "kivo/base/error.h"

namespace kivo {

template <class T>
class [[nodiscard]] Result {
 public:
  Result() = default;
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : error_(std::move(error)) {}  // NOLINT: implicit by design
  Result(T value, Error error) : value_(std::move(value)), error_(std::move(error)) {}

  bool ok() const { return error_.ok(); }
  const Error& error() const { return error_; }

  const T& value() const& { return value_; }
  T& value() & { return value_; }
  T&& value() && { return std::move(value_); }

  const T& operator*() const& { return value_; }
  T& operator*() & { return value_; }
  const T* operator->() const { return &value_; }
  T* operator->() { return &value_; }

 private:
  T value_{};
  Error error_;
};

}  // namespace kivo
