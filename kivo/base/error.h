// One small error value used by the whole core.
//
// An empty Error means success. A non-empty one carries an exact text and,
// optionally, the error it wraps. Sentinel errors (made once with New and
// kept in a constant) compare by identity, never by text: two errors made
// from the same text are different errors.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kivo {

class [[nodiscard]] Error {
 public:
  // Success.
  Error() = default;

  // A new error with its own identity.
  static Error New(std::string text);

  // A new error whose text is `text` and which wraps `cause`, so that
  // Is(cause) and Unwrap() see it (the "%w" of formatted errors).
  static Error Wrap(std::string text, Error cause);

  // A new sentinel that also matches `alias` when errors are compared with
  // Is, without wrapping it (its Unwrap stays empty). Used where one error of
  // ours must be recognised as a standard one.
  static Error Aliased(std::string text, Error alias);

  bool ok() const { return rep_ == nullptr; }
  explicit operator bool() const { return rep_ != nullptr; }

  // The exact text; empty for success.
  const std::string& text() const;

  // The wrapped error, or success.
  Error Unwrap() const;

  // True when this error, or any error it wraps, is `target` (by identity)
  // or is aliased to it.
  bool Is(const Error& target) const;

  // Identity comparison.
  friend bool operator==(const Error& a, const Error& b) { return a.rep_ == b.rep_; }

 private:
  struct Rep;
  explicit Error(std::shared_ptr<const Rep> rep) : rep_(std::move(rep)) {}
  std::shared_ptr<const Rep> rep_;
};

// Builds "prefix" + cause.text() and wraps cause; success stays success.
Error WrapPrefix(std::string_view prefix, const Error& cause);

// The standard error for an operation the running system cannot perform.
extern const Error ErrStandardUnsupported;

}  // namespace kivo
