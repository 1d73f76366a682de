#include "KivoHost/Plugins/PluginViews.h"

#include <charconv>

namespace KivoHost::Plugins {

namespace {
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
    uintptr_t address = 0;
    auto [end, ec] = std::from_chars(args.data(), args.data() + args.size(), address);
    if (ec != std::errc() || end != args.data() + args.size()) return nullptr;
    // Only the address of a live view is taken: the number comes from outside.
    return View::FromAddress(address);
  }
  auto it = makers().find(type);
  if (it == makers().end()) return nullptr;
  auto parsed = nlohmann::json::parse(args, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) parsed = nlohmann::json::object();
  return it->second(parsed, id);
}

void setApplicationEventHook(ApplicationEventHook h) { hook() = std::move(h); }

void applicationEvent(const ApplicationEvent& e) {
  if (auto& h = hook()) h(e);
}

}  // namespace KivoHost::Plugins
