#include "kivo/internal/tsgen/tsgen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "kivo/app.h"
#include "kivo/bind/bind_internal.h"
#include "kivo/internal/tsgen/testdata/fixture.h"
#include "kivo/modules.h"

namespace tsgentest {

// Three records named Item: the third gets a number after the prefix.
namespace c::b {
struct Item {
  bool ok = false;
};
KIVO_RECORD(Item, KIVO_FIELD(ok, "ok"));
}  // namespace c::b

enum class Flags : uint64_t { None = 0, Top = 1ull << 63 };
KIVO_ENUM(Flags, KIVO_CONST(None), KIVO_CONST(Top));

enum class Sign : int16_t { _ = 5, Minus = -1, Plus = 1, Again = -1 };
KIVO_ENUM(Sign, KIVO_CONST(_), KIVO_CONST(Minus), KIVO_CONST(Plus), KIVO_CONST(Again));

struct Echo {
  std::string Say(std::string) { return {}; }
};
KIVO_SERVICE(Echo, KIVO_METHOD(Say, "text"));

using kivo::TypeOf;
using kivo::tsgen::Method;
using kivo::tsgen::Service;

Method method(std::string name, std::vector<const kivo::TypeDesc*> params,
              const kivo::TypeDesc* result = nullptr) {
  Method m;
  m.Name = std::move(name);
  m.Params = std::move(params);
  m.Channels.assign(m.Params.size(), false);
  m.Result = result;
  return m;
}

TEST(TsgenNames, Helpers) {
  using namespace kivo::tsgen;
  struct Case {
    std::string (*fn)(std::string_view);
    std::string in, want;
  };
  const Case cases[] = {
      {camel, "SetFullscreen", "setFullscreen"},
      {camel, "URL", "url"},
      {camel, "HTMLParser", "htmlParser"},
      {camel, "URLs", "urls"},  // a plural acronym stays one word
      {camel, "IDsFor", "idsFor"},
      {camel, "IDsafe", "iDsafe"},
      {camel, "X", "x"},
      {camel, "already", "already"},
      {safeName, "default", "default_"},
      {safeName, "9lives", "_9lives"},
      {safeName, "a-b c", "a_b_c"},
      {safeName, "", "_"},
      {safeName, "$ok_1", "$ok_1"},
      {typeName, "Track", "Track"},
      {typeName, "Page<b::Item>", "PageItem"},
      {typeName, "app::Pair<int, std::string>", "PairIntString"},
      {typeName, "Buf<std::vector<x::Y>, 4>", "BufVectorY4"},
      {typeName, "(anonymous namespace)", "AnonymousNamespace"},
      {propertyName, "data-x", "\"data-x\""},
      {propertyName, "ok", "ok"},
      {quote, "a\tb\nc\rd", "\"a\\tb\\nc\\rd\""},
      {quote, "say \"hi\" \\", "\"say \\\"hi\\\" \\\\\""},
      {quote, std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
      {quote, "caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
      {quote,
       "a\xff"
       "b\xc3",
       "\"a\xef\xbf\xbd"
       "b\xef\xbf\xbd\""},
      {quote, "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // a lone surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(c.fn(c.in), c.want) << c.in;
}

TEST(TsgenNames, DocComments) {
  using kivo::tsgen::writeDoc;
  EXPECT_EQ(writeDoc("  ", " \n\t "), "");
  EXPECT_EQ(writeDoc("  ", "  One line.\n"), "  /** One line. */\n");
  EXPECT_EQ(writeDoc("", "Ends */ here"), "/** Ends *\\/ here */\n");
  EXPECT_EQ(writeDoc("  ", "First.\r\n\r\nThird."),
            "  /**\n   * First.\n   *\n   * Third.\n   */\n");
}

TEST(Tsgen, RefusesServiceNamesThatCannotCompile) {
  struct Case {
    std::string name, want;
  };
  const Case cases[] = {
      {"call", "service \"call\" conflicts with a generated TypeScript binding"},
      {"default", "service \"default\" is not a TypeScript binding name"},
      {"a-b", "service \"a-b\" is not a TypeScript binding name"},
      {"", "service \"\" is not a TypeScript binding name"},
      {"bind",
       "service \"bind\" conflicts with a name the TypeScript module imports from "
       "\"kivo-runtime\""},
      {"Channel",
       "service \"Channel\" conflicts with a name the TypeScript module imports from "
       "\"kivo-runtime\""},
      {"ThemePreferences",
       "service \"ThemePreferences\" conflicts with a name the TypeScript module imports from "
       "\"kivo-runtime\""},
  };
  for (const Case& c : cases) {
    // A good service first: nothing of it may come out either.
    std::vector<Service> services = {
        {"Fine", "", {method("Go", {})}},
        {c.name, "", {method("Go", {})}},
    };
    auto out = kivo::tsgen::Generate(services);
    EXPECT_EQ(out.error().text(), c.want) << c.name;
  }
}

TEST(Tsgen, RefusesTwoMethodsWithOneScriptName) {
  std::vector<Service> services = {
      {"Net", "", {method("Fetch", {}), method("URL", {}), method("Url", {})}}};
  auto out = kivo::tsgen::Generate(services);
  EXPECT_EQ(out.error().text(),
            "service Net: methods URL and Url both generate TypeScript name \"url\"");
}

TEST(Tsgen, ModuleWithoutTypes) {
  Method m = method("Say", {&TypeOf<std::string>(), &TypeOf<int32_t>(), &TypeOf<bool>()},
                    &TypeOf<std::string>());
  m.ParamNames = {"bind", "_"};  // the third has no name at all
  std::vector<Service> services = {{"Echo", "Says it back.", {m}}};
  auto out = kivo::tsgen::Generate(services);
  ASSERT_TRUE(out.ok()) << out.error().text();
  EXPECT_EQ(*out,
            "// Code generated by `kivo generate`. DO NOT EDIT.\n"
            "\n"
            "import { bind } from \"kivo-runtime\";\n"
            "\n"
            "// ---- Services ----\n"
            "\n"
            "/** Says it back. */\n"
            "export const Echo = {\n"
            "  say: bind<[string, number, boolean], string>(\"Echo.Say\", (bind_: string, arg1: "
            "number, arg2: boolean) => [bind_, arg1, arg2]),\n"
            "} as const;");
}

// The declared types follow what the JSON layer writes: a byte vector is
// base64 text, but a fixed array of bytes is an array of numbers, and the
// "string" option quotes booleans as well as numbers.
TEST(Tsgen, TypesFollowTheJSONForm) {
  struct Case {
    const kivo::TypeDesc* type;
    std::string want;
  };
  const Case cases[] = {
      {&TypeOf<std::vector<uint8_t>>(), "string"},
      {&TypeOf<std::array<uint8_t, 4>>(), "number[]"},
      {&TypeOf<std::shared_ptr<std::optional<int>>>(), "number | null"},
      {&TypeOf<std::vector<std::optional<std::string>>>(), "(string | null)[]"},
      {&TypeOf<std::map<std::string, fixture::Color>>(), "Record<string, string>"},
      {&TypeOf<std::chrono::seconds>(), "number"},
      {&TypeOf<kivo::Channel<int>>(), "unknown"},
  };
  for (const Case& c : cases) {
    std::vector<Service> services = {{"T", "", {method("Get", {}, c.type)}}};
    auto out = kivo::tsgen::Generate(services);
    ASSERT_TRUE(out.ok()) << out.error().text();
    EXPECT_NE(out->find("get: bind<[], " + c.want + ">("), std::string::npos) << c.type->name;
  }
  std::string encoded;
  ASSERT_FALSE(kivo::EncodeJSON(std::array<uint8_t, 2>{1, 2}, encoded));
  EXPECT_EQ(encoded, "[1,2]");
}

TEST(Tsgen, ImportsRuntimeTypesAndNumbersCollisions) {
  std::vector<Service> services = {
      {"Look",
       "",
       {method("Theme", {}, &TypeOf<kivo::ThemePreferences>()),
        method("Items", {&TypeOf<fixture::a::Item>(), &TypeOf<fixture::b::Item>(),
                         &TypeOf<c::b::Item>()})}}};
  auto out = kivo::tsgen::Generate(services);
  ASSERT_TRUE(out.ok()) << out.error().text();
  EXPECT_NE(out->find("import { bind, type ThemePreferences } from \"kivo-runtime\";\n"),
            std::string::npos)
      << *out;
  EXPECT_NE(out->find("  theme: bind<[], ThemePreferences>("), std::string::npos);
  EXPECT_NE(out->find("  items: bind<[Item, BItem, BItem2], void>("), std::string::npos) << *out;
  EXPECT_NE(out->find("export interface BItem2 {\n  ok: boolean;\n}\n"), std::string::npos);
  EXPECT_EQ(out->find("interface ThemePreferences"), std::string::npos);
}

TEST(Tsgen, Enumerations) {
  std::vector<Service> services = {{"Signs", "", {method("Get", {}, &TypeOf<Sign>())}}};
  auto out = kivo::tsgen::Generate(services);
  ASSERT_TRUE(out.ok()) << out.error().text();
  // "_" is left out, a repeated value comes once, declaration order holds.
  EXPECT_NE(out->find("export type Sign = -1 | 1;\n"), std::string::npos) << *out;

  // An unsigned constant past the signed range cannot be written as a
  // member: that type is a number, and the rest of the file is generated.
  services = {
      {"Bits", "", {method("Get", {}, &TypeOf<Flags>()), method("Sign", {}, &TypeOf<Sign>())}}};
  out = kivo::tsgen::Generate(services);
  ASSERT_TRUE(out.ok()) << out.error().text();
  EXPECT_NE(out->find("export type Flags = number;\n"), std::string::npos) << *out;
  EXPECT_NE(out->find("export type Sign = -1 | 1;\n"), std::string::npos) << *out;
  EXPECT_EQ(out->find("-9223372036854775808"), std::string::npos) << *out;
}

class TsgenFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    kivo::ipc.resetForTesting();
    dir_ = std::filesystem::path(::testing::TempDir()) / "kivo-tsgen-test";
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override {
    kivo::ipc.resetForTesting();
    std::filesystem::remove_all(dir_);
  }
  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::filesystem::path dir_;
};

TEST_F(TsgenFiles, NothingBoundWritesNothing) {
  auto path = dir_ / "out.ts";
  EXPECT_FALSE(kivo::tsgen::writeClient(path.string()));
  EXPECT_FALSE(kivo::tsgen::WriteTypeScript(path.string()));
  // The core's own services are not declared.
  ASSERT_FALSE(kivo::bindFuncs("kivo:test", {kivo::bind_detail::Func("Ping", [] {})}));
  EXPECT_FALSE(kivo::tsgen::WriteTypeScript(path.string()));
  EXPECT_FALSE(std::filesystem::exists(dir_));
}

TEST_F(TsgenFiles, WritesOnceAndLeavesAnEqualFileAlone) {
  kivo::Bind(std::make_shared<Echo>());
  auto path = dir_ / "deep" / "api.ts";
  ASSERT_FALSE(kivo::tsgen::writeClient(path.string()));
  std::string text = read(path);
  auto gen = kivo::tsgen::GenerateTypeScript();
  ASSERT_TRUE(gen.ok());
  EXPECT_EQ(text, *gen + "\n");
  EXPECT_NE(text.find("  say: bind<[string], string>(\"Echo.Say\", (text: string) => [text]),\n"
                      "} as const;\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.substr(text.size() - 2), "\n\n");

  struct stat st1 {};
  ASSERT_EQ(stat(path.c_str(), &st1), 0);
  EXPECT_EQ(st1.st_mode & 0777, 0644u);
  struct stat dst {};
  ASSERT_EQ(stat((dir_ / "deep").c_str(), &dst), 0);
  EXPECT_EQ(
      dst.st_mode & 0777, 0755u & ~[] {
        mode_t m = umask(0);
        umask(m);
        return m;
      }());

  // Same bytes: not rewritten (a rewrite is a new file renamed over it).
  ASSERT_FALSE(kivo::tsgen::writeClient(path.string()));
  struct stat st2 {};
  ASSERT_EQ(stat(path.c_str(), &st2), 0);
  EXPECT_EQ(st2.st_ino, st1.st_ino);

  // Different bytes: replaced whole, no temporary left beside it.
  { std::ofstream(path, std::ios::trunc) << "stale"; }
  ASSERT_FALSE(kivo::tsgen::writeClient(path.string()));
  EXPECT_EQ(read(path), text);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "deep"),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(TsgenFiles, ErrorsWriteNothing) {
  kivo::BindAs("call", std::make_shared<Echo>());
  auto path = dir_ / "api.ts";
  EXPECT_EQ(kivo::tsgen::writeClient(path.string()).text(),
            "service \"call\" conflicts with a generated TypeScript binding");
  EXPECT_FALSE(std::filesystem::exists(dir_));

  kivo::ipc.resetForTesting();
  kivo::Bind(std::make_shared<Echo>());
  std::filesystem::create_directories(dir_);
  { std::ofstream(dir_ / "file") << "x"; }
  kivo::Error err = kivo::tsgen::writeClient((dir_ / "file" / "api.ts").string());
  EXPECT_EQ(err.text(), "cannot create " + (dir_ / "file").string() + ": Not a directory");
}

// App.Run with KIVO_GENERATE writes the module and starts nothing.
TEST_F(TsgenFiles, AppRunGenerates) {
  auto path = dir_ / "api.ts";
  setenv("KIVO_GENERATE", path.c_str(), 1);
  EXPECT_FALSE(kivo::App.Run());  // nothing bound: nothing written
  EXPECT_FALSE(std::filesystem::exists(path));
  fixture::BindAll();
  kivo::Error err = kivo::App.Run();
  unsetenv("KIVO_GENERATE");
  ASSERT_FALSE(err) << err.text();
  EXPECT_NE(read(path).find("export const Library = {"), std::string::npos);
}

}  // namespace tsgentest
