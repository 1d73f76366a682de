// Native views made by plug-ins for windows with a view type, and the hook
// through which application-wide happenings reach the plug-ins.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KivoHost/Platform/Scene.h"
#include "KivoHost/Platform/View.h"

namespace KivoHost {

// What the application delegate and the notification delegate hand to
// plug-ins.
struct ApplicationEvent {
  enum class Kind { pushToken, pushError, pushMessage, pushOpened };
  Kind kind;
  std::vector<uint8_t> token;  // pushToken
  std::string error;           // pushError
  UserInfo userInfo;           // pushMessage, pushOpened
};

namespace Plugins {

// Makes the view for a window from the arguments (a JSON object) and the
// window number; null when it cannot.
using ViewMaker = std::function<std::shared_ptr<View>(const nlohmann::json& args, int64_t id)>;

void registerViewMaker(const std::string& type, ViewMaker maker);
void clearViewMakers();

// The view for a window of this type, or null. "kivo.native" takes the
// decimal address of an existing live view; other types go to the registered
// makers with the arguments parsed as a JSON object (empty when they do not
// parse as one).
std::shared_ptr<View> makeView(const std::string& type, const std::string& args, int64_t id);

// Where application events go; the plug-in registry installs itself here.
using ApplicationEventHook = std::function<void(const ApplicationEvent&)>;
void setApplicationEventHook(ApplicationEventHook hook);
// Hands an application event to the plug-ins.
void applicationEvent(const ApplicationEvent& e);

}  // namespace Plugins
}  // namespace KivoHost
