/*
 * Holds the process-wide host and performs the simpler calls of the core. Audio calls go on to the
 * shared Sound, while the time zone and log lines go to the platform. Window ids are resolved
 * through the host's table, which the lookups here read without changing.
 */
#include "KivoHost/App/Host.h"

#include "KivoHost/App/Audio.h"
#include "KivoHost/App/HostWindow.h"
#include "KivoHost/App/RootViewController.h"
#include "KivoHost/Platform/Application.h"
#include "KivoHost/Platform/Log.h"
#include "KivoHost/Services/Network.h"
#include "KivoHost/SurfaceWindow/SurfaceWindow.h"

namespace KivoHost {

namespace {
std::shared_ptr<Host>& sharedSlot() {
  // The slot is allocated once and not freed, so no destructor for the host runs at process exit.
  // A reset empties it, and whoever still holds the old pointer keeps that host alive.
  static auto* s = new std::shared_ptr<Host>;
  return *s;
}
}  // namespace

std::shared_ptr<Host> Host::shared() {
  auto& s = sharedSlot();
  if (!s) s = std::make_shared<Host>();
  return s;
}

void Host::resetShared() { sharedSlot().reset(); }

Host::Host() : root(std::make_shared<RootViewController>()), network(NetworkMonitorState::make()) {}

std::shared_ptr<HostWindow> Host::find(int64_t id) const {
  auto it = windows.find(id);
  return it == windows.end() ? nullptr : it->second;
}

std::shared_ptr<SurfaceWindow> Host::surface(int64_t id) const {
  // Null has two causes: the id is not in the table, or its window is of another kind. The cast
  // passes a null from the lookup through.
  return std::dynamic_pointer_cast<SurfaceWindow>(find(id));
}

TimeZoneReply Host::timeZone() { return {Application::Shared().systemTimeZoneIdentifier()}; }

void Host::log(const LogCall& c) {
  // The system's default log; the core's own output comes through the relay.
  static auto handle = UnifiedLog::make("", "");
  handle->log(LogLevel::Default, c.line);
}

void Host::firstFrame(const FirstFrameCall&) {}

void Host::setBackAvailable(const SetBackAvailableCall&) {}

// The text services are placeholders in this product: zeros, empty lists and
// empty strings.
TextMetricsReply Host::textMetrics(const TextMetricsCall&) { return {}; }
MeasureTextReply Host::measureText(const MeasureTextCall&) { return {}; }
TextAdvancesReply Host::textAdvances(const TextAdvancesCall&) { return {}; }
DrawTextReply Host::drawText(const DrawTextCall&) { return {}; }
RegisterFontReply Host::registerFont(const RegisterFontCall&) { return {}; }

AudioOpenReply Host::audioOpen(const AudioOpenCall& c) { return Sound::shared().open(c); }
AudioWriteReply Host::audioWrite(const AudioWriteCall& c) { return Sound::shared().write(c); }
void Host::audioClose() { Sound::shared().close(); }

}  // namespace KivoHost
