// The TypeScript declaration module of the bound services.
//
// With KIVO_GENERATE set to a path, App.Run writes a module that declares
// one constant per bound service, one typed function per method and the
// records and enumerations their parameters and results use, then returns
// without starting the application. Everything comes from the binding
// descriptions (typedesc.h): type names, parameter names, doc comments,
// field annotations and enumeration constants.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kivo/base/error.h"
#include "kivo/base/result.h"
#include "kivo/typedesc.h"

namespace kivo::tsgen {

// One bound method, as the generator reads it.
struct Method {
  std::string Name;
  std::vector<const TypeDesc*> Params;  // without the call context; a Channel's value type
  std::vector<bool> Channels;           // per parameter: it is a Channel
  bool Variadic = false;
  const TypeDesc* Result = nullptr;  // none: null
  bool HasCtx = false;
  std::vector<std::string> ParamNames;  // as described; "" or "_" for unnamed
  std::string Doc;
};

struct Service {
  std::string Name;
  std::string Doc;
  std::vector<Method> Methods;
};

// The module text (without its final newline).
Result<std::string> Generate(const std::vector<Service>& services);
// Generate over every bound service that is not the core's own.
Result<std::string> GenerateTypeScript();
// Writes the module to path when something is bound (unless the file holds
// exactly those bytes already); with nothing bound it writes nothing.
Error WriteTypeScript(const std::string& path);

// Installs WriteTypeScript as the registry's declaration writer (Bind does).
void linkClient();
// Runs the installed writer; without one (nothing was bound) succeeds.
Error writeClient(const std::string& path);

// Name helpers, exposed for tests.
std::string camel(std::string_view text);
std::string safeName(std::string_view text);
std::string typeName(std::string_view text);
std::string propertyName(std::string_view text);
std::string quote(std::string_view text);
std::string writeDoc(std::string_view indent, std::string_view text);
bool isIdentifier(std::string_view text);

}  // namespace kivo::tsgen
