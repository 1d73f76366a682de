// Services and records whose declarations are checked against golden.ts and
// compiled by the TypeScript compiler: every row of the type table, name
// collisions, enumerations, channels and variadic parameters.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivo/bind.h"

namespace fixture {

// Two records of one name from different namespaces: Item and BItem.
namespace a {
struct Item {
  std::string id;
};
KIVO_RECORD(Item, KIVO_DOC("An entry of the catalogue."), KIVO_FIELD(id, "id"));
}  // namespace a
namespace b {
struct Item {
  int64_t count = 0;
};
KIVO_RECORD(Item, KIVO_FIELD(count, "count", "How many are left."));
}  // namespace b

// A record named like the runtime's Channel type: declared as NetChannel.
namespace net {
struct Channel {
  std::string host;
};
KIVO_RECORD(Channel, KIVO_FIELD(host, "host"));
}  // namespace net

enum class Level : int8_t { Low = -1, Mid = 0, High = 1, Top = 1 };
KIVO_ENUM(Level, KIVO_DOC("How loud it plays."), KIVO_CONST(Low), KIVO_CONST(Mid), KIVO_CONST(High),
          KIVO_CONST(Top));
// An enumeration without a description of its constants: a number.
enum class Plain { A, B };

// A type with a text form of its own: a string.
struct Color {
  std::string hex;
  std::string ToText() const { return hex; }
  kivo::Error FromText(std::string_view s) {
    hex = s;
    return {};
  }
};
// A type with a JSON form of its own: unknown.
struct Shape {
  kivo::Error ToJSON(std::string& out) const {
    out = "{}";
    return {};
  }
  kivo::Error FromJSON(const kivo::JSON&) { return {}; }
};

struct Base {
  std::string name;
  std::string heading;
};
KIVO_RECORD(Base, KIVO_FIELD(name, "name", "Shown in lists."), KIVO_FIELD(heading, "title"));

struct Node : Base {
  std::string title;  // beats the embedded "title"
  std::shared_ptr<std::string> note;
  std::shared_ptr<std::string> label;
  std::map<int, bool> flags;
  std::vector<uint8_t> data;
  std::chrono::system_clock::time_point at;
  kivo::JSON meta;
  std::chrono::milliseconds wait{0};
  int64_t big = 0;
  std::optional<double> ratio;
  bool on = false;
  std::vector<std::shared_ptr<Node>> children;
  std::map<std::string, std::vector<double>> series;
  Level level = Level::Mid;
  std::optional<Plain> plain;
  a::Item first;
  b::Item second;
  std::string hidden;
  std::string dashed;
  Color color;
  std::array<int32_t, 3> point{};
};
KIVO_RECORD(Node, KIVO_DOC("A node of the tree.\n\nChildren are nodes too."), KIVO_EMBED(Base),
            KIVO_FIELD(title, "title"), KIVO_FIELD(note, "note,omitempty", "Set by the user."),
            KIVO_FIELD(label, "label"), KIVO_FIELD(flags, "flags"), KIVO_FIELD(data, "data"),
            KIVO_FIELD(at, "at"), KIVO_FIELD(meta, "meta"), KIVO_FIELD(wait, "wait"),
            KIVO_FIELD(big, "big,string"), KIVO_FIELD(ratio, "ratio,string"),
            KIVO_FIELD(on, "on,string,omitempty"), KIVO_FIELD(children, "children"),
            KIVO_FIELD(series, "series"), KIVO_FIELD(level, "level"),
            KIVO_FIELD(plain, "plain,omitempty"), KIVO_FIELD(first, "first"),
            KIVO_FIELD(second, "second"), KIVO_FIELD(hidden, "-"), KIVO_FIELD(dashed, "data-x"),
            KIVO_FIELD(color, "color"), KIVO_FIELD(point, "point"));

// Unknown keys are kept in the fallback field.
struct Loose {
  std::string kind;
  kivo::JSON rest;
};
KIVO_RECORD(Loose, KIVO_FIELD(kind, "kind"), KIVO_FIELD(rest, ",embed"));

struct Empty {};
KIVO_RECORD(Empty);

template <class T>
struct Page {
  std::vector<T> items;
  int64_t next = 0;
};
KIVO_RECORD(Page<b::Item>, KIVO_FIELD(items, "items"), KIVO_FIELD(next, "next,omitempty"));

struct Player {
  void SetFullscreen(const kivo::CallContext&, bool) {}
};
KIVO_SERVICE(Player, KIVO_DOC("The media player of the window."),
             KIVO_METHOD(SetFullscreen, "on", "Hides the system bars while on."));

struct Library {
  kivo::Result<Node> Find(const std::string&, int64_t, bool) { return Node{}; }
  std::vector<a::Item> List(kivo::Variadic<std::string>) { return {}; }
  kivo::Error Watch(const kivo::CallContext&, kivo::Channel<b::Item>, Level) { return {}; }
  Page<b::Item> Fetch(int64_t) { return {}; }
  std::optional<Level> Current() { return std::nullopt; }
  void Tag(std::string, kivo::Variadic<std::shared_ptr<std::string>>) {}
  std::vector<std::string> URLs() { return {}; }
  bool HTMLParser() { return false; }
  Loose Raw(Color, Shape, kivo::RawJSON) { return {}; }
  Empty Nothing() { return {}; }
  net::Channel Connect(std::map<std::string, Plain>) { return {}; }
};
KIVO_SERVICE(Library,
             KIVO_DOC("Everything the catalogue knows.\n"
                      "Searches are */ safe in comments."),
             KIVO_METHOD(Find, "call, default, _", "Finds a node."), KIVO_METHOD(List, "tags"),
             KIVO_METHOD(Watch, "updates, min"), KIVO_METHOD(Fetch), KIVO_METHOD(Current),
             KIVO_METHOD(Tag, "name, labels"), KIVO_METHOD(URLs), KIVO_METHOD(HTMLParser),
             KIVO_METHOD(Raw, "color, shape, raw"), KIVO_METHOD(Nothing),
             KIVO_METHOD(Connect, "modes"));

inline void BindAll() { kivo::Bind(std::make_shared<Player>(), std::make_shared<Library>()); }

}  // namespace fixture
