// For tests that run the host over a real platform: forgets the host's
// process-wide state (the host, its navigation, its scenes, plug-in view
// makers, the scheme handler), so that the next test starts as a fresh
// process would.
#pragma once

#include "KivoHost/App/Host.h"
#include "KivoHost/App/Scenes.h"
#include "KivoHost/Navigation/Navigation.h"
#include "KivoHost/Plugins/PluginViews.h"
#include "KivoHost/WebWindow/SchemeHandler.h"

namespace KivoHost::testing {

inline void resetHostState() {
  Host::resetShared();
  Navigation::resetShared();
  Scenes::reset();
  Plugins::clearViewMakers();
  SchemeHandler::resetShared();
}

}  // namespace KivoHost::testing
