// The registry of bound services, as the bridge and the declaration
// generator see it.
#pragma once

#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kivo/bind.h"

namespace kivo {

// One callable of a service.
struct method {
  std::string service;
  std::string name;
  bind_detail::Invoke fn = nullptr;
  std::shared_ptr<void> target;  // the bound object, or the free function
  bool ctx = false;
  std::vector<const TypeDesc*> params;
  bool variadic = false;
  std::vector<bool> chans;
  bool streams = false;
  const TypeDesc* result = nullptr;
  bool hasErr = false;
  // For the declaration generator.
  std::vector<std::string> paramNames;
  std::string doc;

  std::string key() const { return service + "." + name; }
};

struct service {
  std::string name;
  std::string typeName;  // the C++ type, for messages
  std::string doc;
  std::vector<std::shared_ptr<const method>> methods;
  bool internal = false;
};

class bindRegistry {
 public:
  Error add(service s);
  std::shared_ptr<const method> lookup(const std::string& key);
  // A copy of the services, in binding order.
  std::vector<service> services();

  // The declaration writer (installed by Bind once the generator exists).
  void setWriter(std::function<Error(const std::string&)> w);
  std::function<Error(const std::string&)> writer();

  void resetForTesting();

 private:
  std::shared_mutex mu_;
  std::vector<service> services_;
  std::unordered_map<std::string, std::shared_ptr<const method>> byKey_;
  std::function<Error(const std::string&)> writer_;
};

extern bindRegistry ipc;

// Checks one described method and makes its registry entry.
Result<std::shared_ptr<const method>> newMethod(const std::string& serviceName,
                                                const bind_detail::MethodDecl& decl,
                                                std::shared_ptr<void> target);

// Registers free functions as a service of the core's own (its name is not
// checked).
Error bindFuncs(const std::string& name, std::vector<bind_detail::MethodDecl> funcs);

std::shared_ptr<const method> lookupMethod(const std::string& key);

// What Bind runs to install the registry's declaration writer (defined by
// the declaration generator, kivo/internal/tsgen).
extern void (*linkDeclarations)();

}  // namespace kivo
