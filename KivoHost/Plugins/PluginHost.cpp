// The plug-in registry and the handling of the core's plug-in calls: each
// call is answered exactly once, from the main queue, and a plug-in's
// events never overtake an answer it gave before them.
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/Navigation/Navigation.h"
#include "KivoHost/Platform/Log.h"
#include "KivoHost/Platform/MainQueue.h"
#include "KivoHost/Plugins/KivoPlugin.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost {

struct PluginCompletion::State {
  int64_t req = 0;
  std::string plugin;
  bool answered = false;  // main queue only
};

namespace {

// The table is read on the main thread and may be written from a plug-in
// while it is called; every reader takes its own reference to the plug-in.
std::mutex& tableMu = *new std::mutex;
std::map<std::string, std::shared_ptr<KivoPlugin>>& table() {
  static auto* t = new std::map<std::string, std::shared_ptr<KivoPlugin>>;
  return *t;
}

// Events of plug-ins handed to the main queue and not sent yet. While any
// wait there, a new event queues behind them instead of going out at once.
std::mutex& orderMu = *new std::mutex;
int queued = 0;

void emitInOrder(Bytes event) {
  bool direct;
  {
    std::lock_guard<std::mutex> lock(orderMu);
    direct = queued == 0;
    if (!direct) ++queued;
  }
  if (direct) {
    sendEvent(event);
    return;
  }
  MainQueue::main().async([event = std::move(event)] {
    sendEvent(event);
    std::lock_guard<std::mutex> lock(orderMu);
    --queued;
  });
}

void answer(const std::shared_ptr<PluginCompletion::State>& s, PluginResult r) {
  {
    std::lock_guard<std::mutex> lock(orderMu);
    ++queued;
  }
  MainQueue::main().async([s, r = std::move(r)] {
    if (!s->answered) {
      s->answered = true;
      Bytes event;
      if (auto* f = r.failure()) {
        // An error without code or message still has to read as one.
        std::string message = f->message;
        if (message.empty() && f->code.empty()) message = "plugin " + s->plugin + " failed";
        event = Event::pluginResult(s->req, "", message, f->code);
      } else {
        event = Event::pluginResult(s->req, PluginHost::encode(r.value()), "", "");
      }
      sendEvent(event);
    }
    std::lock_guard<std::mutex> lock(orderMu);
    --queued;
  });
}

bool finite(const nlohmann::json& v) {
  if (v.is_number_float()) return std::isfinite(v.get<double>());
  if (v.is_structured()) {
    for (const auto& e : v) {
      if (!finite(e)) return false;
    }
  }
  return true;
}

nlohmann::json dictionary(const std::string& text) {
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return nlohmann::json::object();
  return parsed;
}

}  // namespace

struct PluginCompletion::Token {
  std::shared_ptr<State> state;
  std::atomic<bool> called{false};
  ~Token() {
    if (!called.load()) {
      answer(state, PluginFailure("NoAnswer", "plugin " + state->plugin + " did not answer"));
    }
  }
};

PluginCompletion::PluginCompletion(std::shared_ptr<State> state)
    : token_(std::make_shared<Token>()) {
  token_->state = std::move(state);
}

void PluginCompletion::operator()(PluginResult result) const {
  token_->called.store(true);
  answer(token_->state, std::move(result));
}

namespace PluginHost {

void registerPlugin(const std::string& name, std::shared_ptr<KivoPlugin> plugin) {
  std::shared_ptr<KivoPlugin> old;  // released outside the lock
  std::lock_guard<std::mutex> lock(tableMu);
  auto& slot = table()[name];
  old = std::move(slot);
  slot = std::move(plugin);
}

void registerView(const std::string& type, Plugins::ViewMaker maker) {
  Plugins::registerViewMaker(type, std::move(maker));
}

void emit(const std::string& plugin, const std::string& name,
          const std::optional<nlohmann::json>& data) {
  emitInOrder(Event::pluginEvent(plugin, name, encode(data)));
}

std::shared_ptr<Window> window() { return Host::shared()->window; }

std::shared_ptr<ViewController> presenter() { return Host::shared()->presenter(); }

void present(const std::shared_ptr<ViewController>& vc) {
  if (vc) Host::shared()->present(vc, Host::kPresentTries, nullptr);
}

std::shared_ptr<ViewController> controller(int64_t windowID) {
  return KivoWindows::controller(windowID);
}

std::vector<std::shared_ptr<KivoPlugin>> all() {
  std::lock_guard<std::mutex> lock(tableMu);
  std::vector<std::shared_ptr<KivoPlugin>> out;
  for (auto& [name, p] : table()) {
    if (p) out.push_back(p);
  }
  return out;
}

void call(int64_t req, const std::string& plugin, const std::string& method,
          const std::string& args) {
  auto state = std::make_shared<PluginCompletion::State>();
  state->req = req;
  state->plugin = plugin;
  std::shared_ptr<KivoPlugin> p;
  {
    std::lock_guard<std::mutex> lock(tableMu);
    if (auto it = table().find(plugin); it != table().end()) p = it->second;
  }
  PluginCompletion done(state);
  if (!p) {
    done(PluginFailure("NoPlugin", "no plugin " + plugin + " in this app"));
    return;
  }
  try {
    p->call(method, dictionary(args), done);
  } catch (const PluginFailure& f) {
    done(f);
  } catch (const std::exception& e) {
    done(PluginFailure("Exception", e.what()));
  } catch (...) {
    done(PluginFailure("Exception", "plugin " + plugin + " threw"));
  }
}

std::string encode(const std::optional<nlohmann::json>& value) {
  if (!value || !finite(*value)) return "null";
  try {
    return value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception&) {
    return "null";
  }
}

void reset() {
  std::map<std::string, std::shared_ptr<KivoPlugin>> old;
  {
    std::lock_guard<std::mutex> lock(tableMu);
    old.swap(table());
  }
  Plugins::clearViewMakers();
}

}  // namespace PluginHost
}  // namespace KivoHost
