// The programming interface for native plug-ins. A plug-in is an object
// with named methods that the core calls with JSON arguments; it answers
// each call once, through the completion it is handed, from any thread:
//
//   class Camera : public KivoHost::KivoPlugin {
//    public:
//     void call(const std::string& method, const KivoHost::PluginArguments& args,
//               KivoHost::PluginCompletion done) override {
//       if (method == "snap") return done({{"path", snap(args.value("quality", 80))}});
//       done(KivoHost::PluginFailure("NoMethod", "no method " + method));
//     }
//   };
//   KivoHost::PluginHost::registerPlugin("cam", std::make_shared<Camera>());
//
// and may send events to the core at any time with PluginHost::emit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

#include <nlohmann/json.hpp>

#include "KivoHost/Plugins/PluginViews.h"

namespace KivoHost {

class ViewController;
class Window;

// A call's arguments: always a JSON object (empty when the core's
// arguments were not one).
using PluginArguments = nlohmann::json;

// A coded failure of a plug-in call; it is an error, so a plug-in may also
// throw it.
class PluginFailure : public std::runtime_error {
 public:
  PluginFailure(std::string code, std::string message)
      : std::runtime_error(message), code(std::move(code)), message(std::move(message)) {}
  std::string code;
  std::string message;
};

// What a call answers: a success value (any JSON value, or none) or a
// failure.
class PluginResult {
 public:
  // Success without a value.
  PluginResult() = default;
  PluginResult(std::nullopt_t) {}  // NOLINT: answers like a value of none
  // Success with anything a JSON value can be made from.
  template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, PluginResult> &&
           !std::is_same_v<std::remove_cvref_t<T>, PluginFailure> &&
           std::is_constructible_v<nlohmann::json, T>) PluginResult(T&& value)
      : v_(std::optional<nlohmann::json>(std::forward<T>(value))) {}  // NOLINT
  PluginResult(nlohmann::json::initializer_list_t init)               // NOLINT
      : v_(std::optional<nlohmann::json>(nlohmann::json(init))) {}
  PluginResult(PluginFailure failure) : v_(std::move(failure)) {}  // NOLINT

  bool ok() const { return std::holds_alternative<std::optional<nlohmann::json>>(v_); }
  // The success value (none for a failure or for success without a value).
  std::optional<nlohmann::json> value() const { return ok() ? std::get<0>(v_) : std::nullopt; }
  const PluginFailure* failure() const { return std::get_if<PluginFailure>(&v_); }

 private:
  std::variant<std::optional<nlohmann::json>, PluginFailure> v_;
};

// The one-shot answer of a call. Copies share one answer: the first call
// of any copy counts and later ones are dropped. It may be called from any
// thread; the answer reaches the core from the main queue. When the last
// copy goes away unanswered, the call ends with a failure, so the core
// never waits for a plug-in that dropped its call.
class PluginCompletion {
 public:
  struct State;
  explicit PluginCompletion(std::shared_ptr<State> state);
  // done() answers success without a value.
  void operator()(PluginResult result = {}) const;

 private:
  struct Token;
  std::shared_ptr<Token> token_;
};

// Application-wide happenings that plug-ins may need (see ApplicationEvent).
class KivoPlugin {
 public:
  virtual ~KivoPlugin() = default;
  // Runs on the main thread. A plug-in that throws answers the call with a
  // failure (a thrown PluginFailure keeps its code).
  virtual void call(const std::string& method, const PluginArguments& args,
                    PluginCompletion completion) = 0;
  // Push-notification events, on the main thread; nothing by default.
  virtual void applicationEvent(const ApplicationEvent&) {}
};

namespace PluginHost {

// Registers the plug-in under the name, replacing an earlier one.
void registerPlugin(const std::string& name, std::shared_ptr<KivoPlugin> plugin);
// Registers the maker of views of this type, replacing an earlier one.
void registerView(const std::string& type, Plugins::ViewMaker maker);
// Sends an event of the plug-in to the core, its data as JSON text; from
// any thread. It never overtakes an answer given before it.
void emit(const std::string& plugin, const std::string& name,
          const std::optional<nlohmann::json>& data = std::nullopt);
// The host's main window, if the main scene connected.
std::shared_ptr<Window> window();
// The controller that presents modal screens now, and a presentation from
// it that waits (up to 20 tries) while another presentation is under way.
std::shared_ptr<ViewController> presenter();
void present(const std::shared_ptr<ViewController>& vc);
// The controller of a window, to present from it.
std::shared_ptr<ViewController> controller(int64_t windowID);

// The host's side: performs a PluginCall (main thread).
void call(int64_t req, const std::string& plugin, const std::string& method,
          const std::string& args);
// The JSON text of a value: "null" for none or for what JSON cannot hold;
// invalid UTF-8 in texts is replaced.
std::string encode(const std::optional<nlohmann::json>& value);
// The registered plug-ins, for the fan-out of application events.
std::vector<std::shared_ptr<KivoPlugin>> all();
// Forgets every plug-in and view maker (tests start from an empty app).
void reset();

}  // namespace PluginHost
}  // namespace KivoHost
