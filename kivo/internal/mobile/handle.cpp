// The dispatch of every host event on the application's main task.
#include <malloc.h>

#include <cctype>
#include <cstdio>
#include <map>

#include "kivo/base/quote.h"
#include "kivo/internal/mobile/backend.h"
#include "kivo/internal/mobile/start.h"
#include "kivo/internal/mobile/waiting.h"
#include "kivo/internal/mobile/window.h"
#include "kivo/transfer/transfer.h"

namespace kivo::mobile {

using wire::EventOp;
using wire::EventRoute;

namespace {

// Whether `u` has the scheme "file", in any case.
bool isFileURL(std::string_view u) {
  if (u.size() < 5 || u[4] != ':') return false;
  for (size_t i = 0; i < 4; i++) {
    if (std::tolower(static_cast<unsigned char>(u[i])) != "file"[i]) return false;
  }
  return true;
}

}  // namespace

int keyCode(std::string_view name) {
  static const auto* keys = new std::map<std::string_view, int>{
      {"Enter", 1},      {"Escape", 2},      {"Backspace", 3}, {"Tab", 4},        {"Space", 5},
      {"Delete", 6},     {"Home", 8},        {"End", 9},       {"PageUp", 10},    {"PageDown", 11},
      {"ArrowLeft", 12}, {"ArrowRight", 13}, {"ArrowUp", 14},  {"ArrowDown", 15},
  };
  auto it = keys->find(name);
  if (it != keys->end()) return it->second;
  // Letters by their place in the alphabet, either case; digits by value.
  if (name.size() == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') return 50 + (c - 'a');
    if (c >= 'A' && c <= 'Z') return 50 + (c - 'A');
    if (c >= '0' && c <= '9') return 40 + (c - '0');
  }
  return 0;
}

bool Backend::toTarget(std::map<int64_t, std::shared_ptr<eventTarget>>& table, uint64_t o,
                       wire::Reader& r, wire::Writer& reply) {
  wire::Reader peek = r;
  auto it = table.find(peek.Int());
  if (it == table.end() || !it->second) return false;
  // Hold the target: its handler may close the window and drop the entry.
  std::shared_ptr<eventTarget> target = it->second;
  return target->handleEvent(o, r, reply);
}

void Backend::eachWindow(void (eventTarget::*notice)()) {
  std::vector<std::shared_ptr<eventTarget>> all;
  all.reserve(windows.size());
  for (const auto& [id, w] : windows)
    if (w) all.push_back(w);
  for (const auto& w : all) (w.get()->*notice)();
}

void Backend::handleBackground(bool b) {
  if (b) {
    if (!background) {
      background = true;
      h->PowerEvent("suspend");
    }
    return;
  }
  if (!background) return;
  background = false;
  // Frames skipped in the background are asked for even on the first coming
  // to the front after a hidden launch.
  eachWindow(&eventTarget::foreground);
  if (startedHidden) {
    // The first coming to the front after a launch into the background is
    // the launch itself, not a resume.
    startedHidden = false;
    return;
  }
  h->PowerEvent("resume");
  if (ready) h->Activated(!shown.empty());
}

Reply Backend::handle(wire::ByteView msg) {
  wire::Reader r(msg);
  const uint64_t o = r.Uvarint();
  // Outside the catalogue: ignored, and never mistaken for the event whose
  // number it has in its low byte (EventOp is one byte wide).
  const EventRoute route = wire::RouteOf(o);
  if (route == EventRoute::None) return std::nullopt;
  if (!h) return EventWaits(o) ? Reply(wire::DefaultEventReply(o)) : std::nullopt;  // before Init
  wire::Writer reply;
  bool handled = true;  // false: a waiting event gets its default reply

  switch (route) {
    case EventRoute::App:
      handleApp(o, r);
      break;
    case EventRoute::Window: {
      wire::Reader at = r;
      handled = toTarget(windows, o, r, reply);
      if (!handled) untakenWindowEvent(*this, o, at);
      break;
    }
    case EventRoute::Tabs:
      handled = toTarget(tabs, o, r, reply);
      break;
    case EventRoute::FrontWindow: {
      // The front-most shown window, for an event that carries no number.
      handled = false;
      if (shown.empty()) break;
      auto it = windows.find(shown.back());
      if (it == windows.end() || !it->second) break;
      std::shared_ptr<eventTarget> target = it->second;
      handled = target->handleEvent(o, r, reply);
      break;
    }
    case EventRoute::Request: {
      wire::Reader at = r;
      auto it = reqs.find(r.Int());
      if (it != reqs.end()) {
        // Removed before it runs: a second result with the same number,
        // even one queued by the continuation itself, finds nothing.
        continuation fn = std::move(it->second);
        reqs.erase(it);
        if (fn) fn(at);
      }
      break;
    }
    case EventRoute::Scheme: {
      const int64_t req = r.Int();
      if (o == static_cast<uint64_t>(EventOp::SchemeHeld)) {
        // Normally handled on arrival (deliver); one kept from before the
        // backend existed lands here.
        holdScheme(req, r.Bool());
        break;
      }
      auto it = schemes.find(req);
      if (it != schemes.end()) {
        schemeRequest s = std::move(it->second);
        schemes.erase(it);
        // Chunks held back for the engine no longer wait for it.
        holdScheme(req, false);
        if (s.cancel) s.cancel();
      }
      break;
    }
    case EventRoute::None:
      break;
  }

  if (!EventWaits(o)) return std::nullopt;
  if (!handled) return wire::DefaultEventReply(o);
  return std::move(reply.Buf);
}

void Backend::handleApp(uint64_t o, wire::Reader& r) {
  switch (static_cast<EventOp>(o)) {
    case EventOp::Ready:
      ready = true;
      h->Ready();
      break;
    case EventOp::Active:
      if (r.Bool()) {
        h->DidBecomeActive();
      } else {
        h->DidResignActive();
      }
      break;
    case EventOp::Background:
      handleBackground(r.Bool());
      break;
    case EventOp::ThemeChanged: {
      if (t) {
        wire::ThemeReply theme;
        t->call(wire::Theme{}, theme);
        dark = theme.Dark;
      }
      h->ThemeChanged();
      eachWindow(&eventTarget::themeChanged);
      break;
    }
    case EventOp::LocaleChanged:
      forgetInfo();
      h->LocaleChanged();
      break;
    case EventOp::TimeZoneChanged:
      setLocalZone(r.String());
      h->LocaleChanged();
      break;
    case EventOp::OpenURLs: {
      // A "file" URL (in any case) is a file when it names a local path,
      // and goes nowhere otherwise: a file on another host, or a name with
      // a NUL in it, is neither a file here nor an address to open.
      std::vector<std::string> urls, files;
      for (auto& u : r.Strings()) {
        if (!isFileURL(u)) {
          urls.push_back(std::move(u));
        } else if (auto path = transfer::LocalPath(u)) {
          files.push_back(std::move(*path));
        } else {
          std::fprintf(stderr, "kivo: %s is not a local file: not opened\n",
                       Quote(u.substr(0, 200)).c_str());
        }
      }
      if (!urls.empty()) h->OpenURLs(urls);
      if (!files.empty()) h->OpenFiles(files);
      break;
    }
    case EventOp::MemoryWarning:
      h->MemoryWarning();
      eachWindow(&eventTarget::memoryWarning);
      // Hand memory that is free again back to the system.
      malloc_trim(0);
      break;
    case EventOp::Terminating:
      h->Terminating();
      break;
    case EventOp::PluginEvent: {
      wire::PluginEventEvent ev;
      ev.Decode(r);
      if (pluginEvents) {
        pluginEvents(ev.plugin, ev.name,
                     {reinterpret_cast<const uint8_t*>(ev.data.data()), ev.data.size()});
      }
      break;
    }
    case EventOp::NetworkChanged: {
      wire::NetworkChangedEvent ev;
      ev.Decode(r);
      h->NetworkChanged(platform::NetworkStatus{ev.online, ev.metered});
      break;
    }
    case EventOp::NotificationClicked:
      h->NotificationClicked(r.String());
      break;
    default:  // every event of the application's route is a case above
      break;
  }
}

}  // namespace kivo::mobile
