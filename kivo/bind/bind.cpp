/*
 * Checks the services a program describes and keeps them in one registry, where a call finds its
 * method by the key "service.method". Both entries, bindObject for an object and bindFuncs for
 * free functions, go through registerService, which turns each described method into an entry with
 * newMethod and hands the finished service to the registry. Mistakes come back as an Error before
 * the registry is touched. The registry is shared between threads: changes take its lock
 * exclusively, reads share it, and what a read returns stays valid after the lock is released.
 */
#include "kivo/bind.h"

#include <mutex>

#include "kivo/base/quote.h"
#include "kivo/bind/bind_internal.h"

namespace kivo {

// CallingWindow looks the window up by the address of this key, so its value means nothing, but it
// must stay an object of its own.
const char callerKey = 0;
const char pageKey = 0;
const Error ErrChannelClosed = Error::New("kivo: the channel is closed");

bindRegistry ipc;

std::shared_ptr<Window> CallingWindow(const CallContext& ctx) {
  return ctx.context()->ValueAs<std::shared_ptr<Window>>(&callerKey);
}

Error bindRegistry::add(service s) {
  // One exclusive lock covers the duplicate check and the insertion, so two threads binding the
  // same name cannot both succeed.
  std::unique_lock lock(mu_);
  for (const service& have : services_) {
    if (have.name == s.name)
      return Error::New("kivo: a service named " + s.name + " is already bound");
  }
  // The index is filled first because the move below empties `s`; both containers share the same
  // method entries.
  for (const auto& m : s.methods) byKey_[m->key()] = m;
  services_.push_back(std::move(s));
  return {};
}

std::shared_ptr<const method> bindRegistry::lookup(const std::string& key) {
  std::shared_lock lock(mu_);
  auto it = byKey_.find(key);
  // The caller gets a share of the entry, so a call can go on even if the registry is cleared
  // meanwhile.
  return it == byKey_.end() ? nullptr : it->second;
}

std::vector<service> bindRegistry::services() {
  std::shared_lock lock(mu_);
  return services_;
}

void bindRegistry::setWriter(std::function<Error(const std::string&)> w) {
  std::unique_lock lock(mu_);
  writer_ = std::move(w);
}

std::function<Error(const std::string&)> bindRegistry::writer() {
  std::shared_lock lock(mu_);
  // Returns a copy, so the writer runs without the lock and may itself read the registry.
  return writer_;
}

void bindRegistry::resetForTesting() {
  std::unique_lock lock(mu_);
  services_.clear();
  byKey_.clear();
  writer_ = nullptr;
}

std::shared_ptr<const method> lookupMethod(const std::string& key) { return ipc.lookup(key); }

Result<std::shared_ptr<const method>> newMethod(const std::string& serviceName,
                                                const bind_detail::MethodDecl& decl,
                                                std::shared_ptr<void> target) {
  std::string key = serviceName + "." + decl.name;
  // Positions in messages count from 1: a bad second parameter has i == 1 and is reported as
  // "parameter 2".
  for (size_t i = 0; i < decl.params.size(); i++) {
    if (Error e = ValidateType(decl.params[i]()))
      return WrapPrefix("kivo: " + key + ": parameter " + std::to_string(i + 1) + ": ", e);
  }
  // The error counts as a result too, so a tuple of two values and an error has 3 and is refused.
  if (decl.results > 2)
    return Error::New("kivo: " + key + ": methods may return at most a value and an error");
  if (decl.results == 2 && !decl.secondIsError)
    return Error::New("kivo: " + key + ": the second result must be an error");
  if (decl.result) {
    if (Error e = ValidateType(decl.result())) return WrapPrefix("kivo: " + key + ": result: ", e);
  }
  auto m = std::make_shared<method>();
  m->service = serviceName;
  m->name = decl.name;
  m->fn = decl.invoke;
  // A free function brings its own target, since bindFuncs passes no object; a method without one
  // shares the bound object and keeps it alive.
  m->target = decl.target ? decl.target : std::move(target);
  m->ctx = decl.ctx;
  // Only the address is kept, so the description must outlive the entry.
  for (TypeRef p : decl.params) m->params.push_back(&p());
  m->variadic = decl.variadic;
  m->chans = decl.chans;
  for (bool c : decl.chans) m->streams = m->streams || c;
  m->result = decl.result ? &decl.result() : nullptr;
  m->hasErr = decl.hasErr;
  m->paramNames = decl.paramNames;
  m->doc = decl.doc;
  return std::shared_ptr<const method>(std::move(m));
}

namespace {

bool isIdentifier(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_';
    bool digit = c >= '0' && c <= '9';
    if (!letter && !(i > 0 && digit)) return false;
  }
  return true;
}

Error registerService(const std::string& name, const std::string& typeName,
                      const bind_detail::ServiceDecl& decl, std::shared_ptr<void> obj,
                      bool internal, const std::vector<bind_detail::MethodDecl>& methods) {
  // Internal names skip the check, which lets the core use names such as "kivo:test" that no bound
  // object can take.
  if (!internal && !isIdentifier(name))
    return Error::New("kivo: service name " + Quote(name) + " is not a valid identifier");
  if (methods.empty()) return Error::New("kivo: " + typeName + " has no exported methods to bind");
  service s;
  s.name = name;
  s.typeName = typeName;
  s.doc = decl.doc;
  s.internal = internal;
  for (const auto& md : methods) {
    // One bad method refuses the whole service: nothing is added until all have passed.
    auto m = newMethod(name, md, obj);
    if (!m.ok()) return m.error();
    s.methods.push_back(std::move(*m));
  }
  return ipc.add(std::move(s));
}

}  // namespace

Error bindFuncs(const std::string& name, std::vector<bind_detail::MethodDecl> funcs) {
  bind_detail::ServiceDecl decl;
  decl.name = name;
  return registerService(name, name, decl, nullptr, true, funcs);
}

namespace bind_detail {

// A given name wins over the declared one for the service: Player bound as "Second" is called as
// "Second.Add" while messages about its type still say Player.
Error bindObject(const std::string& name, bool nameGiven, const ServiceDecl* decl,
                 std::shared_ptr<void> obj, const std::string& cppType) {
  if (!obj) return Error::New("kivo: cannot bind nil");
  std::string typeName = decl->name.empty() ? name : UnqualifiedName(decl->name);
  if (!nameGiven && decl->name.empty())
    return Error::New("kivo: cannot bind " + cppType + ": type has no name, use BindAs");
  std::string serviceName = nameGiven ? name : typeName;
  return registerService(serviceName, typeName.empty() ? serviceName : typeName, *decl,
                         std::move(obj), false, decl->methods);
}

void installDeclarationHook() {
  if (linkDeclarations) linkDeclarations();
}

// "sep, parts" gives "sep" and "parts". Null or blank text gives no names, but an empty piece
// between commas is kept as an empty name, so positions still match.
std::vector<std::string> SplitNames(const char* text) {
  std::vector<std::string> out;
  std::string_view s = text ? text : "";
  auto trim = [](std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return v;
  };
  if (trim(s).empty()) return out;
  while (true) {
    size_t c = s.find(',');
    // At the last piece `c` is npos, and substr then takes all that is left.
    out.emplace_back(trim(s.substr(0, c)));
    if (c == std::string_view::npos) break;
    s = s.substr(c + 1);
  }
  return out;
}

// Methods keep their listed order, and the doc may stand anywhere among them; with several docs
// the last one stays.
ServiceDecl MakeService(std::string name, std::initializer_list<ServiceItem> items) {
  ServiceDecl d;
  d.name = std::move(name);
  for (const ServiceItem& it : items) {
    if (it.isMethod)
      d.methods.push_back(it.method);
    else
      d.doc = it.doc;
  }
  return d;
}

RecordDecl MakeRecord(std::string name, std::initializer_list<RecordItem> items) {
  RecordDecl d;
  d.name = std::move(name);
  for (const RecordItem& it : items) {
    if (it.isField)
      d.fields.push_back(it.field);
    else
      d.doc = it.doc;
  }
  return d;
}

EnumDecl MakeEnum(std::string name, std::initializer_list<EnumItem> items) {
  EnumDecl d;
  d.name = std::move(name);
  for (const EnumItem& it : items) {
    if (it.isConst)
      d.consts.push_back(it.value);
    else
      d.doc = it.doc;
  }
  return d;
}

}  // namespace bind_detail

}  // namespace kivo
