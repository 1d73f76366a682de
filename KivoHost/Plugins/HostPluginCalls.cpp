// The plug-in call of the host, performed by the plug-in registry.
#include "KivoHost/App/Host.h"
#include "KivoHost/Plugins/KivoPlugin.h"

namespace KivoHost {

void Host::pluginCall(const PluginCallCall& c) {
  PluginHost::call(c.req, c.plugin, c.method, c.args);
}

}  // namespace KivoHost
