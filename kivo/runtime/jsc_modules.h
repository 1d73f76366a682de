// Page modules in a test document (kivo/internal/bridge/jsc_page.h).
//
// The engine's C interface runs classic scripts only, so a module of the
// forms the compiler writes for page modules (named imports, `export const`
// declarations, one `export { ... }` list) is turned into a script that
// takes its imports from, and puts its exports into, the page's global
// `__modules` under the module's name. Any other import or export form
// fails the test, so nothing is silently left out.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kivo::runtime::jstest {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_FALSE(s.str().empty()) << path;
  return s.str();
}

inline std::string asScript(const std::string& module, const std::string& name) {
  static const std::regex importLine(R"re(^import \{ ([^}]*) \} from "([^"]+)";$)re");
  static const std::regex exportConst(R"(^export const ([A-Za-z_$][A-Za-z0-9_$]*))");
  static const std::regex exportList(R"(^export \{ ([^}]*) \};$)");
  std::istringstream in(module);
  std::string body, exports, line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_match(line, m, importLine)) {
      line = "const { " + m[1].str() + " } = __modules[\"" + m[2].str() + "\"];";
    } else if (std::regex_search(line, m, exportConst)) {
      exports += m[1].str() + ", ";
      line = "const " + line.substr(std::string("export const ").size());
    } else if (std::regex_match(line, m, exportList)) {
      exports += m[1].str() + ", ";
      line.clear();
    }
    EXPECT_NE(line.rfind("import ", 0), 0u) << name << ": " << line;
    EXPECT_NE(line.rfind("export ", 0), 0u) << name << ": " << line;
    body += line + "\n";
  }
  return "var __modules = globalThis.__modules || (globalThis.__modules = {});\n"
         "__modules[\"" +
         name + "\"] = (function() {\n'use strict';\n" + body + "return Object.freeze({ " +
         exports + "});\n})();\n";
}

}  // namespace kivo::runtime::jstest
