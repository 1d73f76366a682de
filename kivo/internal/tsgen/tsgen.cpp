#include "kivo/internal/tsgen/tsgen.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "kivo/state/appfile.h"
#include "kivo/base/quote.h"
#include "kivo/bind/bind_internal.h"
#include "kivo/app/hooks.h"

namespace kivo {

// Bind installs the writer through this; it is constant-initialised, so a
// Bind during another file's static initialisation still finds it.
void (*linkDeclarations)() = &tsgen::linkClient;

Error writeDeclarations(const std::string& path) { return tsgen::writeClient(path); }

namespace tsgen {

namespace {

constexpr std::string_view kRuntimeModule = "kivo-runtime";

// Types the runtime module declares: imported, never declared here.
struct RuntimeType {
  std::string_view cppName;
  std::string_view name;
};
constexpr RuntimeType kRuntimeTypes[] = {
    {"kivo::ThemePreferences", "ThemePreferences"},
};

const std::set<std::string_view>& reservedWords() {
  static const std::set<std::string_view> words = {
      "arguments", "await",      "break",   "case",    "catch",      "class",     "const",
      "continue",  "debugger",   "default", "delete",  "do",         "else",      "enum",
      "eval",      "export",     "extends", "false",   "finally",    "for",       "function",
      "if",        "implements", "import",  "in",      "instanceof", "interface", "let",
      "new",       "null",       "package", "private", "protected",  "public",    "return",
      "static",    "super",      "switch",  "this",    "throw",      "true",      "try",
      "typeof",    "var",        "void",    "while",   "with",       "yield"};
  return words;
}

bool isReserved(std::string_view s) { return reservedWords().count(s) != 0; }

bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool asciiDigit(char c) { return c >= '0' && c <= '9'; }
bool asciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool asciiLower(char c) { return c >= 'a' && c <= 'z'; }
char lower(char c) { return asciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return asciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

const RuntimeType* runtimeType(const TypeDesc& t) {
  for (const RuntimeType& r : kRuntimeTypes)
    if (t.qualName == r.cppName) return &r;
  return nullptr;
}

// The last element of the namespace a type is declared in ("b" for
// "app::b::Item"); empty at global scope.
std::string lastScope(std::string_view qual) {
  qual = qual.substr(0, qual.find('<'));
  size_t end = qual.rfind("::");
  if (end == std::string_view::npos) return "";
  std::string_view ns = qual.substr(0, end);
  size_t start = ns.rfind("::");
  return std::string(start == std::string_view::npos ? ns : ns.substr(start + 2));
}

std::string arrayOf(const std::string& t) {
  if (t.find('|') != std::string::npos || t.find('&') != std::string::npos ||
      (!t.empty() && t[0] == '('))
    return "(" + t + ")[]";
  return t + "[]";
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool numberKind(TypeKind k) {
  return k == TypeKind::Int || k == TypeKind::Uint || k == TypeKind::Float || k == TypeKind::Enum;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); i++) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

class Generator {
 public:
  Result<std::string> run(const std::vector<Service>& services);

 private:
  std::string ts(const TypeDesc& t);
  std::string structural(const TypeDesc& t);
  std::string alias(const TypeDesc& t, const std::string& base);
  std::string declareStruct(const TypeDesc& t);
  std::string fieldType(const JSONField& f);
  std::string nameFor(const TypeDesc& t);
  // The enumeration's members; empty when it has none.
  std::vector<std::string> enumValues(const TypeDesc& t);
  Error serviceSection(const Service& s, std::string& out);

  std::map<const TypeDesc*, std::string> names_;
  std::map<std::string, const TypeDesc*> byName_;  // reserved names map to null
  std::map<std::string, std::string> decls_;
  std::set<std::string> runtimeUsed_;
  Error err_;  // the first failure met while typing (kept until the end)
};

std::string Generator::nameFor(const TypeDesc& t) {
  auto it = names_.find(&t);
  if (it != names_.end()) return it->second;
  std::string name = typeName(t.name);
  if (byName_.count(name)) {
    std::string prefix = typeName(lastScope(t.qualName));
    std::string base = prefix + name;
    name = base;
    for (int n = 2; byName_.count(name); n++) name = base + std::to_string(n);
  }
  names_[&t] = name;
  byName_[name] = &t;
  return name;
}

std::vector<std::string> Generator::enumValues(const TypeDesc& t) {
  std::vector<std::string> out;
  if (!t.consts) return out;
  std::set<int64_t> seen;
  for (const EnumConst& c : t.consts()) {
    if (c.name == "_") continue;
    // An unsigned constant past the signed range has no value here to
    // write: the type is declared as a plain number instead.
    if (c.outOfRange) return {};
    if (!seen.insert(c.value).second) continue;
    out.push_back(std::to_string(c.value));
  }
  return out;
}

std::string Generator::alias(const TypeDesc& t, const std::string& base) {
  if (t.declName.empty()) return base.empty() ? structural(t) : base;
  std::string name = nameFor(t);
  if (!decls_.count(name)) {
    std::vector<std::string> values = enumValues(t);
    std::string body = !values.empty() ? join(values, " | ") : !base.empty() ? base : structural(t);
    decls_[name] = writeDoc("", t.doc) + "export type " + name + " = " + body + ";\n";
  }
  return name;
}

std::string Generator::structural(const TypeDesc& t) {
  switch (t.kind) {
    case TypeKind::Sequence:
    case TypeKind::Array:
      return arrayOf(ts(t.elem()));
    case TypeKind::Map: {
      std::string key = numberKind(t.key().kind) ? "number" : "string";
      return "Record<" + key + ", " + ts(t.elem()) + ">";
    }
    default:
      return "unknown";
  }
}

std::string Generator::ts(const TypeDesc& t) {
  if (t.kind == TypeKind::Reference) {
    std::string s = ts(t.elem());
    if (!endsWith(s, " | null")) s += " | null";
    return s;
  }
  if (const RuntimeType* r = runtimeType(t)) {
    runtimeUsed_.insert(std::string(r->name));
    return std::string(r->name);
  }
  switch (t.kind) {
    case TypeKind::Time:
    case TypeKind::OwnText:
    case TypeKind::Bytes:
      return "string";
    case TypeKind::Duration:
      return "number";
    case TypeKind::RawJSON:
    case TypeKind::OwnJSON:
    case TypeKind::Dynamic:
      return "unknown";
    case TypeKind::Bool:
      return "boolean";
    case TypeKind::String:
      return "string";
    case TypeKind::Int:
    case TypeKind::Uint:
    case TypeKind::Float:
      return "number";
    case TypeKind::Enum:
      return alias(t, "number");
    case TypeKind::Sequence:
    case TypeKind::Array:
    case TypeKind::Map:
      return structural(t);
    case TypeKind::Record:
      return declareStruct(t);
    case TypeKind::Reference:
    case TypeKind::Channel:
    case TypeKind::Unsupported:
      break;
  }
  return "unknown";
}

std::string Generator::fieldType(const JSONField& f) {
  const TypeDesc& t = *f.type;
  std::string s = ts(t);
  if (f.quoted) {
    // The "string" option puts numbers and booleans inside a JSON string.
    const TypeDesc& target = t.kind == TypeKind::Reference ? t.elem() : t;
    if (numberKind(target.kind) || target.kind == TypeKind::Bool)
      s = t.kind == TypeKind::Reference ? "string | null" : "string";
  }
  if (f.optional && endsWith(s, " | null")) s.resize(s.size() - 7);
  return s;
}

std::string Generator::declareStruct(const TypeDesc& t) {
  // Declared, or under way (a record that holds itself): its name.
  if (names_.count(&t)) return names_[&t];
  std::string name = nameFor(t);
  std::string body;
  const std::vector<JSONField>& fields = t.jsonFields();
  if (fields.empty()) {
    body = "{}";
  } else {
    body = "{\n";
    for (const JSONField& f : fields) {
      if (f.fallback) {
        body += "  [key: string]: unknown;\n";
        continue;
      }
      body += writeDoc("  ", f.decl ? f.decl->doc : "");
      body += "  " + propertyName(f.name) + (f.optional ? "?" : "") + ": " + fieldType(f) + ";\n";
    }
    body += "}";
  }
  decls_[name] = writeDoc("", t.doc) + "export interface " + name + " " + body + "\n";
  return name;
}

Error Generator::serviceSection(const Service& s, std::string& out) {
  out += writeDoc("", s.Doc);
  out += "export const " + s.Name + " = {\n";
  std::map<std::string, std::string> scriptNames;  // script name -> method
  for (const Method& m : s.Methods) {
    std::string script = camel(m.Name);
    auto [it, fresh] = scriptNames.emplace(script, m.Name);
    if (!fresh)
      return Error::New("service " + s.Name + ": methods " + it->second + " and " + m.Name +
                        " both generate TypeScript name " + Quote(script));
    std::set<std::string> used = {"call", "bind"};
    std::vector<std::string> entries, args, tuple;
    for (size_t j = 0; j < m.Params.size(); j++) {
      std::string base = j < m.ParamNames.size() ? m.ParamNames[j] : "";
      if (base.empty() || base == "_") base = "arg" + std::to_string(j);
      std::string name = safeName(base);
      while (used.count(name)) name += "_";
      used.insert(name);
      const TypeDesc& p = *m.Params[j];
      if (m.Variadic && j + 1 == m.Params.size() && p.elem) {
        std::string a = arrayOf(ts(p.elem()));
        entries.push_back("..." + name + ": " + a);
        args.push_back("..." + name);
        tuple.push_back("..." + a);
        continue;
      }
      std::string t = ts(p);
      if (j < m.Channels.size() && m.Channels[j]) t = "Channel<" + t + ">";
      entries.push_back(name + ": " + t);
      args.push_back(name);
      tuple.push_back(t);
    }
    std::string result = m.Result ? ts(*m.Result) : "void";
    out += writeDoc("  ", m.Doc);
    out += "  " + propertyName(script) + ": bind<[" + join(tuple, ", ") + "], " + result + ">(" +
           quote(s.Name + "." + m.Name) + ", (" + join(entries, ", ") + ") => [" +
           join(args, ", ") + "]),\n";
  }
  out += "} as const;\n\n";
  return {};
}

Result<std::string> Generator::run(const std::vector<Service>& services) {
  bool channels = false;
  for (const Service& s : services)
    for (const Method& m : s.Methods)
      for (bool c : m.Channels) channels = channels || c;

  // Names the module itself uses; a service named so would not compile.
  std::set<std::string> imported = {"bind", "Channel"};
  for (const RuntimeType& r : kRuntimeTypes) imported.insert(std::string(r.name));
  for (const Service& s : services) {
    if (!isIdentifier(s.Name) || isReserved(s.Name))
      return Error::New("service " + Quote(s.Name) + " is not a TypeScript binding name");
    if (s.Name == "call")
      return Error::New("service " + Quote(s.Name) +
                        " conflicts with a generated TypeScript binding");
    if (imported.count(s.Name))
      return Error::New("service " + Quote(s.Name) +
                        " conflicts with a name the TypeScript module imports from " +
                        quote(kRuntimeModule));
  }

  byName_["Promise"] = nullptr;
  byName_["Record"] = nullptr;
  for (const RuntimeType& r : kRuntimeTypes) byName_[std::string(r.name)] = nullptr;
  if (channels) byName_["Channel"] = nullptr;

  std::string section;
  for (const Service& s : services) {
    if (Error e = serviceSection(s, section)) return e;
  }
  if (err_) return err_;

  std::string out = "// Code generated by `kivo generate`. DO NOT EDIT.\n\n";
  std::vector<std::string> items;
  if (!section.empty()) items.push_back("bind");
  if (channels) items.push_back("type Channel");
  for (const std::string& r : runtimeUsed_) items.push_back("type " + r);
  if (!items.empty())
    out += "import { " + join(items, ", ") + " } from " + quote(kRuntimeModule) + ";\n";
  if (!decls_.empty()) {
    out += "\n// ---- Types ----\n\n";
    for (const auto& [name, text] : decls_) out += text + "\n";
  }
  if (!section.empty()) {
    if (decls_.empty()) out += "\n";
    out += "// ---- Services ----\n\n" + section;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Decodes one UTF-8 sequence at s[i]; its length, or 0 when invalid.
size_t utf8Length(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n;
  uint32_t cp;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; k++) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (cc & 0x3F);
  }
  if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
      (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return n;
}

}  // namespace

bool isIdentifier(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (!(asciiLetter(c) || c == '$' || c == '_' || (i > 0 && asciiDigit(c)))) return false;
  }
  return true;
}

std::string safeName(std::string_view text) {
  std::string out;
  if (isIdentifier(text)) {
    out = text;
  } else {
    for (char c : text) out += asciiLetter(c) || asciiDigit(c) || c == '$' || c == '_' ? c : '_';
    if (out.empty() || asciiDigit(out[0])) out.insert(out.begin(), '_');
  }
  if (isReserved(out)) out += "_";
  return out;
}

std::string typeName(std::string_view text) {
  // C++ spells template arguments in angle brackets and scopes with "::";
  // each argument becomes a part of the name, without its scope.
  std::string out;
  size_t i = 0;
  while (i <= text.size()) {
    size_t end = text.find_first_of(" *,[]<>&()", i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(i, end - i);
    size_t cut = part.find_last_of("./:");
    if (cut != std::string_view::npos) part = part.substr(cut + 1);
    if (!part.empty()) {
      out += upper(part[0]);
      out += part.substr(1);
    }
    i = end + 1;
  }
  return safeName(out);
}

std::string propertyName(std::string_view text) {
  return isIdentifier(text) ? std::string(text) : quote(text);
}

std::string camel(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && asciiUpper(text[n])) n++;
  std::string out(text);
  if (n == 0) return out;
  size_t lowered = n;
  if (n > 1 && n < text.size()) {
    // An acronym in the plural ("URLs", "IDsFor") stays one word; otherwise
    // the last capital starts the next word ("HTMLParser").
    bool plural = text[n] == 's' && (n + 1 == text.size() || !asciiLower(text[n + 1]));
    if (!plural) lowered = n - 1;
  }
  for (size_t i = 0; i < lowered; i++) out[i] = lower(out[i]);
  return out;
}

std::string quote(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      size_t n = utf8Length(text, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        i++;
        continue;
      }
      out += text.substr(i, n);
      i += n;
      continue;
    }
    i++;
  }
  out += '"';
  return out;
}

std::string writeDoc(std::string_view indent, std::string_view text) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  if (text.empty()) return "";
  std::string body;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') {
      body += "*\\/";
      i++;
    } else if (text[i] != '\r') {
      body += text[i];
    }
  }
  std::vector<std::string> lines;
  std::istringstream in(body);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string ind(indent);
  if (lines.size() == 1) return ind + "/** " + lines[0] + " */\n";
  std::string out = ind + "/**\n";
  for (const std::string& line : lines)
    out += line.empty() ? ind + " *\n" : ind + " * " + line + "\n";
  out += ind + " */\n";
  return out;
}

Result<std::string> Generate(const std::vector<Service>& services) {
  Generator g;
  return g.run(services);
}

namespace {

std::vector<Service> boundServices() {
  std::vector<Service> out;
  for (const service& s : ipc.services()) {
    if (s.internal) continue;
    Service svc;
    svc.Name = s.name;
    svc.Doc = s.doc;
    for (const auto& m : s.methods) {
      Method mm;
      mm.Name = m->name;
      mm.Params = m->params;
      mm.Channels = m->chans;
      mm.Variadic = m->variadic;
      mm.Result = m->result;
      mm.HasCtx = m->ctx;
      mm.ParamNames = m->paramNames;
      mm.Doc = m->doc;
      svc.Methods.push_back(std::move(mm));
    }
    out.push_back(std::move(svc));
  }
  return out;
}

Error sysError(const std::string& what, const std::string& path, int err) {
  return Error::New(what + " " + path + ": " + std::strerror(err));
}

}  // namespace

Result<std::string> GenerateTypeScript() { return Generate(boundServices()); }

Error WriteTypeScript(const std::string& path) {
  std::vector<Service> services = boundServices();
  if (services.empty()) return {};
  auto text = Generate(services);
  if (!text.ok()) return text.error();
  std::string data = *text + "\n";

  namespace fs = std::filesystem;
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::string have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.bad() && have == data) return {};
    }
  }
  // Missing directories are made with 0755; existing ones are left alone.
  fs::path dir = fs::path(path).parent_path();
  fs::path made;
  for (const fs::path& part : dir) {
    made /= part;
    if (::mkdir(made.c_str(), 0755) == 0) continue;
    int err = errno;
    if (err == EEXIST && !fs::is_directory(made)) err = ENOTDIR;
    if (err != EEXIST) return sysError("cannot create", made.string(), err);
  }
  if (Error e = writeAppFile(path, [&](appFileWriter& w) { return w.Write(data); })) return e;
  // The temporary file was made under the umask; the module is 0644.
  if (::chmod(path.c_str(), 0644) != 0) return sysError("cannot set the mode of", path, errno);
  return {};
}

void linkClient() { ipc.setWriter(&WriteTypeScript); }

Error writeClient(const std::string& path) {
  auto w = ipc.writer();
  if (!w) return {};
  return w(path);
}

}  // namespace tsgen
}  // namespace kivo
