/*
 * Makes native views for the core by type name and passes application events on to plug-ins. One
 * built-in type takes the address of an existing view as its argument; other types go to the maker
 * registered under that name, which gets parsed JSON arguments and the id. Events reach an
 * optional hook first, then the plug-ins held by PluginHost.
 */
#include "KivoHost/Plugins/PluginViews.h"

#include <charconv>
#include <string_view>

#include "KivoHost/Platform/Log.h"
#include "KivoHost/Plugins/KivoPlugin.h"

namespace KivoHost::Plugins {

namespace {
// Allocated once and never destroyed, so it stays usable during static destruction. It has no
// lock, so calls that touch it must not overlap.
std::map<std::string, ViewMaker>& makers() {
  static auto* m = new std::map<std::string, ViewMaker>;
  return *m;
}
ApplicationEventHook& hook() {
  static auto* h = new ApplicationEventHook;
  return *h;
}
}  // namespace

void registerViewMaker(const std::string& type, ViewMaker maker) {
  makers()[type] = std::move(maker);
}

void clearViewMakers() { makers().clear(); }

std::shared_ptr<View> makeView(const std::string& type, const std::string& args, int64_t id) {
  if (type == "kivo.native") {
    // A signed decimal: an optional sign, then digits only.
    std::string_view digits = args;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
      negative = digits[0] == '-';
      digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
      return nullptr;
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // Zero and anything above 64 bits yield no view.
    if (ec != std::errc() || end != digits.data() + digits.size() || magnitude == 0) return nullptr;
    // Negation wraps in unsigned arithmetic, so with 64-bit pointers "-4096" becomes
    // 0xFFFFFFFFFFFFF000, the same bits read as unsigned.
    auto address = static_cast<uintptr_t>(negative ? 0 - magnitude : magnitude);
    // Only the address of a live view is taken: the number comes from outside.
    return View::FromAddress(address);
  }
  auto it = makers().find(type);
  if (it == makers().end()) return nullptr;
  auto parsed = nlohmann::json::parse(args, nullptr, false);
  // Makers can rely on an object: "[1]" or broken JSON arrives as {}.
  if (parsed.is_discarded() || !parsed.is_object()) parsed = nlohmann::json::object();
  return it->second(parsed, id);
}

void setApplicationEventHook(ApplicationEventHook h) { hook() = std::move(h); }

void applicationEvent(const ApplicationEvent& e) {
  if (auto& h = hook()) h(e);
  // Every plug-in hears it; one that throws does not keep it from the rest.
  for (auto& p : PluginHost::all()) {
    try {
      p->applicationEvent(e);
    } catch (const std::exception& ex) {
      static auto log = UnifiedLog::make("kivo", "plugins");
      log->log(LogLevel::Error,
               std::string("kivo: a plugin failed on an application event: ") + ex.what());
    }
  }
}

}  // namespace KivoHost::Plugins
