// The framework's own strings: menu items and platform dialog buttons.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/i18n/catalog.h"

namespace kivo::l10n {

// The library catalogue (source "en", namespace "kivo"), set up on first
// use; failing to set it up stops the process.
const std::shared_ptr<i18n::Catalog>& Catalog();

// The translation packs the framework knows, which an application can add
// to Catalog().
std::vector<std::string> Languages();

// A framework string for a locale (see Catalog::Format).
std::string Text(std::string_view locale, std::string_view key, const i18n::Args& args = {});

}  // namespace kivo::l10n
