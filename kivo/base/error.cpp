#include "kivo/base/error.h"

namespace kivo {

struct Error::Rep {
  std::string text;
  Error cause;
  Error alias;
};

Error Error::New(std::string text) {
  return Error(std::make_shared<const Rep>(Rep{std::move(text), Error(), Error()}));
}

Error Error::Wrap(std::string text, Error cause) {
  return Error(std::make_shared<const Rep>(Rep{std::move(text), std::move(cause), Error()}));
}

Error Error::Aliased(std::string text, Error alias) {
  return Error(std::make_shared<const Rep>(Rep{std::move(text), Error(), std::move(alias)}));
}

const std::string& Error::text() const {
  static const std::string empty;
  return rep_ ? rep_->text : empty;
}

Error Error::Unwrap() const { return rep_ ? rep_->cause : Error(); }

bool Error::Is(const Error& target) const {
  for (const Rep* r = rep_.get(); r != nullptr; r = r->cause.rep_.get()) {
    if (r == target.rep_.get()) return true;
    if (r->alias && r->alias.Is(target)) return true;
  }
  return !rep_ && !target.rep_;
}

Error WrapPrefix(std::string_view prefix, const Error& cause) {
  if (cause.ok()) return cause;
  return Error::Wrap(std::string(prefix) + cause.text(), cause);
}

// Built before every default-priority global: other libraries make sentinels
// aliased to it at static initialisation, and they are linked ahead of this
// one, so plain order would hand them a still-empty error.
[[gnu::init_priority(200)]] const Error ErrStandardUnsupported =
    Error::New("unsupported operation");

}  // namespace kivo
