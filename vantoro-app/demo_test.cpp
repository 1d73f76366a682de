// The demo web application's modules as shipped: the generated module and
// the core's runtime module in a real JavaScript engine over the real bridge
// script, and the page's import map and imports naming files of the demo.
#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "kivo/base/json.h"
#include "kivo/internal/bridge/jsc_page.h"
#include "kivo/runtime/jsc_modules.h"

// The engine, kept for the whole run, keeps what it allocated too.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libjavascriptcoregtk-4.1.so\n";
}

namespace vantoro {
namespace {

using kivo::JSON;
using kivo::bridge::jstest::Page;
using kivo::runtime::jstest::asScript;
using kivo::runtime::jstest::readFile;

const std::string demo = VANTORO_DEMO_DIR;

TEST(DemoModules, TheFullScreenSwitchCallsThePlayer) {
  kivo::bridge::Config cfg;
  cfg.windowId = 1;
  cfg.secret = "DEMOSECRETDEMOSECRETDEMOSE";
  Page page(cfg);
  page.run(asScript(readFile(demo + "/kivo-runtime.js"), "kivo-runtime"));
  page.run(asScript(readFile(demo + "/vantoro.js"), "./vantoro.js"));
  EXPECT_EQ(page.run("Object.keys(__modules['./vantoro.js']).join()"), "Player");
  page.run(
      "var Player = __modules['./vantoro.js'].Player;"
      "Player.setFullscreen(true).then(function(v) { log.push('ok ' + v); });");
  JSON call = page.last();
  EXPECT_EQ(call["t"], "call");
  EXPECT_EQ(call["m"], "Player.SetFullscreen");
  EXPECT_EQ(call["a"], JSON::parse("[true]"));
  page.receive(R"({"t":"reply","id":)" + call["id"].dump() + R"(,"k":")" + page.key() +
               R"(","ok":true,"v":null})");
  EXPECT_EQ(page.run("log.join()"), "ok null");
}

TEST(DemoModules, ThePageFindsEveryModule) {
  std::string html = readFile(demo + "/index.html");
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(html, m, std::regex(R"re(<script type="importmap">([^<]*)</script>)re")));
  JSON map = JSON::parse(m[1].str());
  ASSERT_TRUE(map["imports"].contains("kivo-runtime"));
  std::string runtime = map["imports"]["kivo-runtime"].get<std::string>();
  EXPECT_TRUE(std::filesystem::is_regular_file(demo + "/" + runtime)) << runtime;
  // The import map comes before the first module script.
  EXPECT_LT(html.find("type=\"importmap\""), html.find("type=\"module\""));

  // Every import of the page's modules is the runtime or a file beside them.
  const std::regex from(R"re(from "([^"]+)";)re");
  for (const char* file : {"app.js", "vantoro.js"}) {
    std::string js = readFile(demo + "/" + file);
    int imports = 0;
    for (auto it = std::sregex_iterator(js.begin(), js.end(), from); it != std::sregex_iterator();
         ++it, ++imports) {
      std::string spec = (*it)[1].str();
      SCOPED_TRACE(std::string(file) + " imports " + spec);
      EXPECT_TRUE(spec == "kivo-runtime" || std::filesystem::is_regular_file(demo + "/" + spec));
    }
    EXPECT_GT(imports, 0) << file;
  }
}

}  // namespace
}  // namespace vantoro
