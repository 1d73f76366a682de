// Binding native objects for page scripts.
//
// A product describes a service once, next to its type (in the type's own
// namespace, so that the bridge finds the description):
//
//   struct Player {
//     void SetFullscreen(const kivo::CallContext& ctx, bool on);
//     kivo::Result<Track> Current();
//   };
//   KIVO_SERVICE(Player,
//                KIVO_DOC("The media player of the window."),
//                KIVO_METHOD(SetFullscreen, "on", "Hides the system bars while on."),
//                KIVO_METHOD(Current));
//
//   struct Track { std::string title; int64_t ms = 0; };
//   KIVO_RECORD(Track, KIVO_FIELD(title, "title"), KIVO_FIELD(ms, "ms,omitempty"));
//
//   kivo::Bind(std::make_shared<Player>());  // page scripts call "Player.SetFullscreen"
//
// A method may take a CallContext first (the calling window, cancellation),
// then any parameters whose types cross the bridge as JSON (typedesc.h),
// Channel<T> parameters for streams to the page, and a Variadic<T> last
// parameter. It returns nothing, an Error, a value, a Result<T> or a
// std::tuple<T, Error>. Methods run on tasks, not on the main thread, and may
// block; an exception thrown by one answers the call with "panic: ..." and
// the process goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "kivo/base/context.h"
#include "kivo/base/error.h"
#include "kivo/base/fatal.h"
#include "kivo/base/result.h"
#include "kivo/typedesc.h"

namespace kivo {

class Window;

// Keys of the values a call's context carries: the calling window (a
// std::shared_ptr<Window>; the host window for a web view) and its page.
extern const char callerKey;
extern const char pageKey;

// What a bound method learns about its call.
class CallContext {
 public:
  CallContext() : ctx_(Context::Background()) {}
  CallContext(ContextPtr ctx, bool trusted) : ctx_(std::move(ctx)), trusted_(trusted) {}

  // Cancelled when the page aborts the call, navigates away or closes.
  const ContextPtr& context() const { return ctx_; }
  bool Done() const { return ctx_->Done(); }
  Error Err() const { return ctx_->Err(); }
  // Whether the calling page was trusted when the call arrived.
  bool Trusted() const { return trusted_; }

 private:
  ContextPtr ctx_;
  bool trusted_ = false;
};

// The window whose page made the call; null outside a call.
std::shared_ptr<Window> CallingWindow(const CallContext& ctx);

// "kivo: the channel is closed".
extern const Error ErrChannelClosed;

// The core side of one stream, made by the bridge for a Channel parameter.
class bridgeChannel;

namespace bind_detail {
Error channelSend(bridgeChannel& c, std::string value);
bool channelClosed(bridgeChannel& c);
uint64_t channelID(bridgeChannel& c);
}  // namespace bind_detail

// A stream of values from a bound method to the page, given to the method
// as a parameter; the page made it with kivo.channel() and passed it as the
// argument. It closes when the call returns, when the page closes it and
// when the page goes away.
template <class T>
class Channel {
 public:
  using value_type = T;
  Channel() = default;
  explicit Channel(std::shared_ptr<bridgeChannel> core) : core_(std::move(core)) {}

  // Sends one value. Blocks while the page is too far behind in taking
  // them; fails once the channel is closed.
  Error Send(const T& v) const {
    if (!core_) return ErrChannelClosed;
    std::string out;
    if (Error e = EncodeJSON(v, out)) return e;
    return bind_detail::channelSend(*core_, std::move(out));
  }
  bool Closed() const { return !core_ || bind_detail::channelClosed(*core_); }
  // The page's id of the channel; 0 for none.
  uint64_t ID() const { return core_ ? bind_detail::channelID(*core_) : 0; }

 private:
  std::shared_ptr<bridgeChannel> core_;
};

// ---- the machinery behind the macros ----

namespace bind_detail {

// One call as the bridge hands it to a method.
struct CallInput {
  const CallContext* ctx = nullptr;
  const JSON* args = nullptr;  // an array, or null for none
  std::function<Result<std::shared_ptr<bridgeChannel>>(uint64_t id)> makeChannel;
};

// Its outcome: a JSON value, or an error text.
struct CallOutcome {
  bool ok = true;
  std::string value;
  std::string error;
};

using Invoke = void (*)(void* target, const CallInput& in, CallOutcome& out);

// A method as described: its names and doc, its shape as the templates saw
// it, and the code that runs it.
struct MethodDecl {
  std::string name;
  std::vector<std::string> paramNames;
  std::string doc;
  bool ctx = false;
  bool variadic = false;
  std::vector<TypeRef> params;  // not counting the context; a Channel's value type
  std::vector<bool> chans;
  int results = 0;  // how many results the declaration has
  bool hasErr = false;
  bool secondIsError = true;
  TypeRef result = nullptr;
  std::vector<TypeRef> resultTypes;  // every result, for the checks
  Invoke invoke = nullptr;
  std::shared_ptr<void> target;  // free functions: the callable
};

struct ServiceItem {
  ServiceItem(MethodDecl m) : isMethod(true), method(std::move(m)) {}  // NOLINT
  ServiceItem(DocItem d) : doc(std::move(d.text)) {}                   // NOLINT
  bool isMethod = false;
  MethodDecl method;
  std::string doc;
};

struct ServiceDecl {
  std::string name;  // empty when described without a name (KIVO_METHODS)
  std::string doc;
  std::vector<MethodDecl> methods;
};

ServiceDecl MakeService(std::string name, std::initializer_list<ServiceItem> items);
std::vector<std::string> SplitNames(const char* text);

struct RecordItem {
  RecordItem(FieldDesc f) : isField(true), field(std::move(f)) {}  // NOLINT
  RecordItem(DocItem d) : doc(std::move(d.text)) {}                // NOLINT
  bool isField = false;
  FieldDesc field;
  std::string doc;
};
RecordDecl MakeRecord(std::string name, std::initializer_list<RecordItem> items);

struct EnumItem {
  EnumItem(EnumConst c) : isConst(true), value(std::move(c)) {}  // NOLINT
  EnumItem(DocItem d) : doc(std::move(d.text)) {}                // NOLINT
  bool isConst = false;
  EnumConst value;
  std::string doc;
};
EnumDecl MakeEnum(std::string name, std::initializer_list<EnumItem> items);
template <class E>
EnumConst Const(const char* name, E value, const char* doc = "") {
  using U = typename std::conditional_t<std::is_enum_v<E>, std::underlying_type<E>,
                                        std::type_identity<E>>::type;
  EnumConst c{name, static_cast<int64_t>(value), doc};
  if constexpr (std::is_unsigned_v<U> && sizeof(U) >= sizeof(int64_t))
    c.outOfRange = static_cast<U>(value) > static_cast<U>(INT64_MAX);
  return c;
}

using typedesc_detail::UnqualifiedName;

template <class Self, auto MP>
FieldDesc Field(const char* name, const char* annotation = "", const char* doc = "") {
  using M = std::remove_cvref_t<decltype(std::declval<Self&>().*MP)>;
  FieldDesc f;
  f.cppName = name;
  f.annotation = annotation;
  f.doc = doc;
  f.type = &TypeOf<M>;
  f.access = [](void* r) -> void* { return &(static_cast<Self*>(r)->*MP); };
  f.caccess = [](const void* r) -> const void* { return &(static_cast<const Self*>(r)->*MP); };
  return f;
}

template <class Self, class Base>
FieldDesc Embed(const char* name, const char* annotation = "", const char* doc = "") {
  static_assert(std::is_base_of_v<Base, Self>, "KIVO_EMBED names a base class of the record");
  FieldDesc f;
  f.cppName = UnqualifiedName(name);
  f.annotation = annotation;
  f.doc = doc;
  f.embedded = true;
  f.type = &TypeOf<Base>;
  f.access = [](void* r) -> void* { return static_cast<Base*>(static_cast<Self*>(r)); };
  f.caccess = [](const void* r) -> const void* {
    return static_cast<const Base*>(static_cast<const Self*>(r));
  };
  return f;
}

template <class T>
struct isVariadic : std::false_type {};
template <class T>
struct isVariadic<Variadic<T>> : std::true_type {};

template <class T>
struct resultShape {
  static constexpr int count = 1;
  static constexpr bool hasErr = false;
  static constexpr bool secondIsError = true;
  static std::vector<TypeRef> types() { return {&TypeOf<T>}; }
  static TypeRef value() { return &TypeOf<T>; }
};
template <>
struct resultShape<void> {
  static constexpr int count = 0;
  static constexpr bool hasErr = false;
  static constexpr bool secondIsError = true;
  static std::vector<TypeRef> types() { return {}; }
  static TypeRef value() { return nullptr; }
};
template <>
struct resultShape<Error> {
  static constexpr int count = 1;
  static constexpr bool hasErr = true;
  static constexpr bool secondIsError = true;
  static std::vector<TypeRef> types() { return {}; }
  static TypeRef value() { return nullptr; }
};
template <class T>
struct resultShape<Result<T>> {
  static constexpr int count = 2;
  static constexpr bool hasErr = true;
  static constexpr bool secondIsError = true;
  static std::vector<TypeRef> types() { return {&TypeOf<T>}; }
  static TypeRef value() { return &TypeOf<T>; }
};
template <class... T>
struct resultShape<std::tuple<T...>> {
  static constexpr int count = sizeof...(T);
  static constexpr bool secondIsError = [] {
    if constexpr (sizeof...(T) == 2) {
      return std::is_same_v<std::tuple_element_t<1, std::tuple<T...>>, Error>;
    } else {
      return true;
    }
  }();
  static constexpr bool hasErr = count == 2 && secondIsError;
  static std::vector<TypeRef> types() {
    std::vector<TypeRef> out;
    ((std::is_same_v<T, Error> ? void() : out.push_back(&TypeOf<T>)), ...);
    return out;
  }
  static TypeRef value() {
    if constexpr (sizeof...(T) >= 1) {
      using F = std::tuple_element_t<0, std::tuple<T...>>;
      if constexpr (!std::is_same_v<F, Error>) return &TypeOf<F>;
    }
    return nullptr;
  }
};

template <class T>
Error encodeResult(const T& v, CallOutcome& out) {
  if (Error e = EncodeJSON(v, out.value)) {
    out.ok = false;
    out.value.clear();
    out.error = "cannot encode result: " + e.text();
  }
  return {};
}

inline void fail(CallOutcome& out, const Error& e) {
  out.ok = false;
  out.error = e.text();
}

template <class T>
struct isResult : std::false_type {};
template <class T>
struct isResult<Result<T>> : std::true_type {};
template <class T>
struct isTuple : std::false_type {};
template <class... T>
struct isTuple<std::tuple<T...>> : std::true_type {};

template <class R>
void finish(R&& r, CallOutcome& out) {
  using T = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<T, Error>) {
    if (r) return fail(out, r);
    out.value = "null";
  } else if constexpr (isResult<T>::value) {
    if (!r.ok()) return fail(out, r.error());
    (void)encodeResult(*r, out);
  } else if constexpr (isTuple<T>::value) {
    constexpr size_t n = std::tuple_size_v<T>;
    if constexpr (n == 0) {
      out.value = "null";
    } else if constexpr (n == 1) {
      (void)encodeResult(std::get<0>(r), out);
    } else if constexpr (n == 2 && resultShape<T>::secondIsError) {
      if (std::get<1>(r)) return fail(out, std::get<1>(r));
      (void)encodeResult(std::get<0>(r), out);
    } else {
      // Refused when bound; never called.
      fail(out, Error::New("kivo: the method's results cannot be sent"));
    }
  } else {
    (void)encodeResult(r, out);
  }
}

template <class... A>
struct params {
  using tuple = std::tuple<std::remove_cvref_t<A>...>;
  static constexpr size_t n = sizeof...(A);
  static constexpr bool hasCtx = [] {
    if constexpr (sizeof...(A) == 0) {
      return false;
    } else {
      return std::is_same_v<std::remove_cvref_t<std::tuple_element_t<0, std::tuple<A...>>>,
                            CallContext>;
    }
  }();
  static constexpr size_t first = hasCtx ? 1 : 0;
  static constexpr bool variadic = [] {
    if constexpr (sizeof...(A) == 0) {
      return false;
    } else {
      return isVariadic<
          std::remove_cvref_t<std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>>>::value;
    }
  }();

  template <size_t I>
  using at = std::remove_cvref_t<std::tuple_element_t<I, tuple>>;

  template <size_t I>
  static TypeRef typeAt() {
    using P = at<I>;
    if constexpr (typedesc_detail::isChannel<P>::value)
      return &TypeOf<typename P::value_type>;
    else
      return &TypeOf<P>;
  }

  static void describe(MethodDecl& m) {
    m.ctx = hasCtx;
    m.variadic = variadic;
    [&]<size_t... I>(std::index_sequence<I...>) {
      ((I >= first ? (m.params.push_back(typeAt<I>()),
                      m.chans.push_back(typedesc_detail::isChannel<at<I>>::value))
                   : void()),
       ...);
    }
    (std::make_index_sequence<n>());
  }

  // Decodes the arguments into t; false (with the error in out) on failure.
  template <size_t I>
  static bool decodeOne(tuple& t, const CallInput& in, CallOutcome& out) {
    using P = at<I>;
    if constexpr (I == 0 && hasCtx) {
      std::get<0>(t) = *in.ctx;
      return true;
    } else {
      constexpr size_t arg = I - first;  // 0-based argument index
      const JSON* args = in.args && in.args->is_array() ? in.args : nullptr;
      size_t have = args ? args->size() : 0;
      auto bad = [&](const std::string& why) {
        out.ok = false;
        out.error = "invalid argument " + std::to_string(arg + 1) + ": " + why;
        return false;
      };
      if constexpr (typedesc_detail::isChannel<P>::value) {
        uint64_t id = 0;
        if (arg >= have || !(*args)[arg].is_number() ||
            JSONToNumber((*args)[arg], id, "uint64_t") || id == 0) {
          out.ok = false;
          out.error = "invalid argument " + std::to_string(arg + 1) + ": not a Channel";
          return false;
        }
        auto c = in.makeChannel ? in.makeChannel(id) : Result<std::shared_ptr<bridgeChannel>>();
        if (!c.ok()) return bad(c.error().text());
        std::get<I>(t) = P(std::move(*c));
        return true;
      } else if constexpr (I + 1 == n && variadic) {
        auto& rest = std::get<I>(t);
        for (size_t k = arg; k < have; k++) {
          typename P::value_type e{};
          if (Error err = DecodeJSON((*args)[k], e)) {
            out.ok = false;
            out.error = "invalid argument " + std::to_string(k + 1) + ": " + err.text();
            return false;
          }
          rest.push_back(std::move(e));
        }
        return true;
      } else {
        if (arg >= have) return true;  // missing: the zero value
        if (Error err = DecodeJSON((*args)[arg], std::get<I>(t))) return bad(err.text());
        return true;
      }
    }
  }

  template <class F>
  static void run(F&& f, const CallInput& in, CallOutcome& out) {
    tuple t{};
    bool ok = [&]<size_t... I>(std::index_sequence<I...>) {
      return (decodeOne<I>(t, in, out) && ...);
    }
    (std::make_index_sequence<n>());
    if (!ok) return;
    using R = std::invoke_result_t<F, A&&...>;
    if constexpr (std::is_void_v<R>) {
      [&]<size_t... I>(std::index_sequence<I...>) { f(static_cast<A&&>(std::get<I>(t))...); }
      (std::make_index_sequence<n>());
      out.value = "null";
    } else {
      finish(
          [&]<size_t... I>(std::index_sequence<I...>) {
            return f(static_cast<A&&>(std::get<I>(t))...);
          }(std::make_index_sequence<n>()),
          out);
    }
  }
};

template <class F>
struct fnTraits;
template <class R, class C, class... A>
struct fnTraits<R (C::*)(A...)> {
  using result = R;
  using cls = C;
  using ps = params<A...>;
};
template <class R, class C, class... A>
struct fnTraits<R (C::*)(A...) const> : fnTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct fnTraits<R (C::*)(A...) noexcept> : fnTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct fnTraits<R (C::*)(A...) const noexcept> : fnTraits<R (C::*)(A...)> {};

template <class Tr>
void describeShape(MethodDecl& m) {
  using R = typename Tr::result;
  Tr::ps::describe(m);
  m.results = resultShape<R>::count;
  m.hasErr = resultShape<R>::hasErr;
  m.secondIsError = resultShape<R>::secondIsError;
  m.result = resultShape<R>::value();
  m.resultTypes = resultShape<R>::types();
}

template <class Self, auto MP>
MethodDecl Method(const char* name, const char* paramNames = "", const char* doc = "") {
  using Tr = fnTraits<decltype(MP)>;
  static_assert(std::is_base_of_v<typename Tr::cls, Self>);
  MethodDecl m;
  m.name = name;
  m.paramNames = SplitNames(paramNames);
  m.doc = doc;
  describeShape<Tr>(m);
  m.invoke = [](void* target, const CallInput& in, CallOutcome& out) {
    Self* self = static_cast<Self*>(target);
    Tr::ps::run(
        [self](auto&&... a) -> decltype(auto) {
          return (static_cast<typename Tr::cls*>(self)->*MP)(std::forward<decltype(a)>(a)...);
        },
        in, out);
  };
  return m;
}

// A free function or lambda as a method (services the core binds itself).
template <class F>
MethodDecl Func(const char* name, F fn, const char* paramNames = "", const char* doc = "") {
  using Tr = fnTraits<decltype(&F::operator())>;
  MethodDecl m;
  m.name = name;
  m.paramNames = SplitNames(paramNames);
  m.doc = doc;
  describeShape<Tr>(m);
  m.target = std::make_shared<F>(std::move(fn));
  m.invoke = [](void* target, const CallInput& in, CallOutcome& out) {
    F* f = static_cast<F*>(target);
    Tr::ps::run(
        [f](auto&&... a) -> decltype(auto) { return (*f)(std::forward<decltype(a)>(a)...); }, in,
        out);
  };
  return m;
}

template <class T>
concept HasServiceDecl = requires(T* p) {
  { kivo_service_decl(p) } -> std::convertible_to<const ServiceDecl&>;
};

// Binds obj under name (the described name when empty and not given).
Error bindObject(const std::string& name, bool nameGiven, const ServiceDecl* decl,
                 std::shared_ptr<void> obj, const std::string& cppType);
void installDeclarationHook();

template <class T>
Error TryBind(const std::shared_ptr<T>& obj, const std::string* name = nullptr) {
  static_assert(HasServiceDecl<T>,
                "kivo: cannot bind a type without a description: describe its methods with "
                "KIVO_SERVICE in the type's namespace");
  if (!obj) return Error::New("kivo: cannot bind nil");
  return bindObject(name ? *name : std::string(), name != nullptr,
                    &kivo_service_decl(static_cast<T*>(nullptr)), obj,
                    typedesc_detail::Demangle(typeid(T).name()));
}

}  // namespace bind_detail

// Binds each object under the name of its type; the first failure is a
// programming error that stops the program.
template <class... T>
void Bind(const std::shared_ptr<T>&... objs) {
  bind_detail::installDeclarationHook();
  (
      [&] {
        if (Error e = bind_detail::TryBind(objs)) Fatal(e.text());
      }(),
      ...);
}

// Binds one object under an explicit name.
template <class T>
void BindAs(const std::string& name, const std::shared_ptr<T>& obj) {
  bind_detail::installDeclarationHook();
  if (Error e = bind_detail::TryBind(obj, &name)) Fatal(e.text());
}

}  // namespace kivo

// ---- description macros ----

#define KIVO_DOC(text) \
  ::kivo::DocItem { text }

// A service: a type whose listed methods page scripts may call.
#define KIVO_SERVICE(Type, ...)                                                              \
  [[maybe_unused]] inline const ::kivo::bind_detail::ServiceDecl& kivo_service_decl(Type*) { \
    using Self [[maybe_unused]] = Type;                                                      \
    static const ::kivo::bind_detail::ServiceDecl d =                                        \
        ::kivo::bind_detail::MakeService(#Type, {__VA_ARGS__});                              \
    return d;                                                                                \
  }

// The same without a name: such objects can only be bound with BindAs.
#define KIVO_METHODS(Type, ...)                                                              \
  [[maybe_unused]] inline const ::kivo::bind_detail::ServiceDecl& kivo_service_decl(Type*) { \
    using Self [[maybe_unused]] = Type;                                                      \
    static const ::kivo::bind_detail::ServiceDecl d =                                        \
        ::kivo::bind_detail::MakeService("", {__VA_ARGS__});                                 \
    return d;                                                                                \
  }

// A method of the service: its name, then optionally its parameter names
// ("a, b", the context not counted) and its doc comment.
#define KIVO_METHOD(name, ...) \
  ::kivo::bind_detail::Method<Self, &Self::name>(#name __VA_OPT__(, ) __VA_ARGS__)

// A record that crosses the bridge as a JSON object.
#define KIVO_RECORD(Type, ...)                                                                 \
  [[maybe_unused]] inline const ::kivo::RecordDecl& kivo_record_decl(Type*) {                  \
    using Self [[maybe_unused]] = Type;                                                        \
    static const ::kivo::RecordDecl d = ::kivo::bind_detail::MakeRecord(#Type, {__VA_ARGS__}); \
    return d;                                                                                  \
  }

// A field of the record: the member, then optionally its JSON annotation
// ("name,omitempty", "-", ",embed", "n,string") and its doc comment.
#define KIVO_FIELD(member, ...) \
  ::kivo::bind_detail::Field<Self, &Self::member>(#member __VA_OPT__(, ) __VA_ARGS__)

// A base class of the record, whose fields belong to the record (unless an
// annotation gives it a name of its own).
#define KIVO_EMBED(Base, ...) \
  ::kivo::bind_detail::Embed<Self, Base>(#Base __VA_OPT__(, ) __VA_ARGS__)

// An enumeration with its constants (each a page-visible integer value).
#define KIVO_ENUM(Type, ...)                                                               \
  [[maybe_unused]] inline const ::kivo::EnumDecl& kivo_enum_decl(Type*) {                  \
    using Self [[maybe_unused]] = Type;                                                    \
    static const ::kivo::EnumDecl d = ::kivo::bind_detail::MakeEnum(#Type, {__VA_ARGS__}); \
    return d;                                                                              \
  }
#define KIVO_CONST(name, ...) \
  ::kivo::bind_detail::Const(#name, Self::name __VA_OPT__(, ) __VA_ARGS__)
