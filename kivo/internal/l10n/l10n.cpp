/*
 * Serves the framework's strings from one shared catalogue built out of the embedded messages.
 */
#include "kivo/internal/l10n/l10n.h"

#include <map>

#include "kivo/base/fatal.h"

namespace kivo::l10n {

const std::map<std::string, std::string>& embeddedMessages();

const std::shared_ptr<i18n::Catalog>& Catalog() {
  // C++ runs this initialiser once, even if several threads make the first call together; the
  // later calls only return the pointer.
  static const std::shared_ptr<i18n::Catalog> c = [] {
    auto r = i18n::Catalog::newLibraryCatalog(i18n::MemFS(embeddedMessages()), "en", "kivo");
    if (!r.ok()) Fatal(r.error().text());
    return *r;
  }();
  return c;
}

std::vector<std::string> Languages() { return {"ja", "zh-Hans", "zh-Hant"}; }

std::string Text(std::string_view locale, std::string_view key, const i18n::Args& args) {
  return Catalog()->Format(locale, key, args);
}

}  // namespace kivo::l10n
