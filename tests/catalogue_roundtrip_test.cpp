// Every call, reply and event through both halves.
//
// The tables below are transcribed by hand from the catalogue: opcode, name,
// whether it waits, and the fields in order with their names and wire types
// (i int, b bool, f float, s string, y bytes, S strings, F floats). Each
// record is filled with distinct non-zero values, encoded by one half,
// compared with the bytes that the hand table gives, and decoded by the other
// half; each half must also name its fields as the table does (the host's in
// lower camel case).
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "KivoHost/Wire/Calls.h"
#include "KivoHost/Wire/Events.h"
#include "KivoHost/Wire/Replies.h"
#include "kivo/internal/mobile/waiting.h"
#include "kivo/internal/mobile/wire/catalogue.h"

namespace {

namespace w = kivo::mobile::wire;
namespace h = KivoHost;
using B = std::vector<uint8_t>;
using Strs = std::vector<std::string>;
using Flts = std::vector<double>;
using Value = std::variant<int64_t, bool, double, std::string, B, Strs, Flts>;

// A field list of the tables, "ID:i Surface:b", split into names and types.
struct Fields {
  std::vector<std::string> names;
  std::string sig;
};
Fields Parse(const char* list) {
  Fields f;
  std::string_view s = list ? list : "";
  while (!s.empty()) {
    size_t end = s.find(' ');
    std::string_view part = s.substr(0, end);
    size_t colon = part.find(':');
    EXPECT_TRUE(colon != std::string_view::npos && colon + 2 == part.size()) << part;
    f.names.emplace_back(part.substr(0, colon));
    f.sig += part.back();
    s = end == std::string_view::npos ? std::string_view() : s.substr(end + 1);
  }
  return f;
}

// The host spells a field with its first word in lower case: ID is id, URL
// url, BaseURL baseURL, NotificationID notificationID.
std::string HostName(const std::string& core) {
  std::string out = core;
  bool allUpper = true;
  for (char c : core) allUpper = allUpper && !(c >= 'a' && c <= 'z');
  for (size_t i = 0; i < out.size() && (i == 0 || allUpper); ++i)
    out[i] = static_cast<char>(std::tolower(out[i]));
  return out;
}

template <class T>
constexpr char TypeChar() {
  if constexpr (std::is_same_v<T, int64_t>) return 'i';
  if constexpr (std::is_same_v<T, bool>) return 'b';
  if constexpr (std::is_same_v<T, double>) return 'f';
  if constexpr (std::is_same_v<T, std::string>) return 's';
  if constexpr (std::is_same_v<T, B>) return 'y';
  if constexpr (std::is_same_v<T, Strs>) return 'S';
  if constexpr (std::is_same_v<T, Flts>) return 'F';
  return '?';
}

// The value of field k of message op: distinct per field and per message,
// never zero or empty, with multi-byte and negative ints and non-ASCII text.
Value Sample(int op, size_t k, char t) {
  int64_t n = op * 1000 + static_cast<int64_t>(k) + 1;
  switch (t) {
    case 'i':
      return (k % 2 ? -n : n) * (k % 3 == 2 ? 1000003 : 1);
    case 'b':
      return true;
    case 'f':
      return (k % 2 ? -1.0 : 1.0) * (static_cast<double>(n) + 0.375);
    case 's':
      return "f" + std::to_string(n) + "\xC3\xA9";
    case 'y':
      return B{static_cast<uint8_t>(k + 1), 0xFF, static_cast<uint8_t>(op), 0x00};
    case 'S':
      return Strs{"a" + std::to_string(n), "b" + std::to_string(n)};
    case 'F':
      return Flts{static_cast<double>(n) + 0.5, -(static_cast<double>(op) + 0.25)};
  }
  ADD_FAILURE() << "bad type " << t;
  return int64_t{0};
}

Value Zero(char t) {
  switch (t) {
    case 'i':
      return int64_t{0};
    case 'b':
      return false;
    case 'f':
      return 0.0;
    case 's':
      return std::string();
    case 'y':
      return B();
    case 'S':
      return Strs();
    default:
      return Flts();
  }
}

std::vector<Value> Samples(int op, std::string_view sig) {
  std::vector<Value> out;
  for (size_t k = 0; k < sig.size(); ++k) out.push_back(Sample(op, k, sig[k]));
  return out;
}

// Reference bytes of a message (op > 0) or reply (op 0) with the sample
// values, and the offset at which each field ends.
struct Ref {
  B bytes;
  std::vector<size_t> ends;
};
Ref RefEncode(int op, std::string_view sig) {
  w::Writer wr;
  if (op > 0) wr.Op(static_cast<uint8_t>(op));
  Ref r;
  for (size_t k = 0; k < sig.size(); ++k) {
    Value v = Sample(op, k, sig[k]);
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, int64_t>) wr.Int(x);
          if constexpr (std::is_same_v<T, bool>) wr.Bool(x);
          if constexpr (std::is_same_v<T, double>) wr.Float(x);
          if constexpr (std::is_same_v<T, std::string>) wr.String(x);
          if constexpr (std::is_same_v<T, B>) wr.Bytes(x);
          if constexpr (std::is_same_v<T, Strs>) wr.Strings(x);
          if constexpr (std::is_same_v<T, Flts>) wr.Floats(x);
        },
        v);
    r.ends.push_back(wr.Buf.size());
  }
  r.bytes = wr.Buf;
  return r;
}

// Sets every field of a record to its sample value, checking its name and
// type against the hand table.
struct Fill {
  int op;
  const Fields& want;
  size_t k = 0;
  template <class T>
  void operator()(const char* name, T& f) {
    ASSERT_LT(k, want.sig.size()) << "extra field " << name;
    EXPECT_EQ(name, want.names[k]) << "field " << k;
    EXPECT_EQ(TypeChar<T>(), want.sig[k]) << "field " << name;
    if (TypeChar<T>() == want.sig[k]) f = std::get<T>(Sample(op, k, want.sig[k]));
    ++k;
  }
};

struct Collect {
  std::vector<std::string> names;
  std::vector<Value> values;
  template <class T>
  void operator()(const char* name, const T& f) {
    names.emplace_back(name);
    values.push_back(f);
  }
};

template <class R>
Collect CoreRecord(const R& r) {
  Collect c;
  r.Visit(c);
  return c;
}
template <class R>
Collect HostRecord(const R& r) {
  Collect c;
  r.visit(c);
  return c;
}

Fields HostSpelling(Fields f) {
  for (std::string& n : f.names) n = HostName(n);
  return f;
}

// Checks that a list cut inside keeps only complete items from the front,
// except that a cut string may be read as an empty last one.
template <class L>
void ExpectListPrefix(const Value& got, const Value& full, const std::string& what) {
  const L& g = std::get<L>(got);
  const L& f = std::get<L>(full);
  ASSERT_LE(g.size(), f.size()) << what;
  for (size_t i = 0; i < g.size(); ++i) {
    if (g[i] == f[i]) continue;
    EXPECT_TRUE(i + 1 == g.size() && g[i] == typename L::value_type{}) << what << ": item " << i;
  }
}

// The core's reader fails at a cut and yields zero values from the cut field
// on; the host's is lenient and keeps the complete items of a list that the
// cut runs through.
enum class Side { Core, Host };

// After a cut at the start of field j (or inside it), the fields before j
// keep their values and the fields from j on are zero.
void ExpectCut(const std::vector<Value>& got, int op, std::string_view sig, size_t j, bool inside,
               Side side, const std::string& what) {
  ASSERT_EQ(got.size(), sig.size()) << what;
  std::string where =
      what + ": cut " + (inside ? "inside" : "before") + " field " + std::to_string(j);
  for (size_t k = 0; k < sig.size(); ++k) {
    if (inside && k == j && side == Side::Host && sig[k] == 'S') {
      ExpectListPrefix<Strs>(got[k], Sample(op, k, sig[k]), where);
      continue;
    }
    if (inside && k == j && side == Side::Host && sig[k] == 'F') {
      ExpectListPrefix<Flts>(got[k], Sample(op, k, sig[k]), where);
      continue;
    }
    Value want = k < j ? Sample(op, k, sig[k]) : Zero(sig[k]);
    EXPECT_EQ(got[k], want) << where << ", field " << k;
  }
}

// Every cut of a message: before each field, and at every byte inside it.
// f(len, j, inside) is called with the length of the cut message.
template <class F>
void ForEachCut(const Ref& ref, size_t start, F&& f) {
  for (size_t j = 0; j < ref.ends.size(); ++j) {
    f(start, j, false);
    for (size_t len = start + 1; len < ref.ends[j]; ++len) f(len, j, true);
    start = ref.ends[j];
  }
}

// Reads the fields of a signature directly with the core's Reader (the
// events whose single field has no record).
std::vector<Value> ReadBySig(w::Reader& r, std::string_view sig) {
  std::vector<Value> out;
  for (char t : sig) {
    switch (t) {
      case 'i':
        out.emplace_back(r.Int());
        break;
      case 'b':
        out.emplace_back(r.Bool());
        break;
      case 'f':
        out.emplace_back(r.Float());
        break;
      case 's':
        out.emplace_back(r.String());
        break;
      case 'y':
        out.emplace_back(r.Bytes());
        break;
      case 'S':
        out.emplace_back(r.Strings());
        break;
      case 'F':
        out.emplace_back(r.Floats());
        break;
    }
  }
  return out;
}

struct CallRow {
  int op;
  const char* name;
  bool waits;
  const char* fields;
  const char* reply;  // nullptr: no reply
};

// clang-format off
const CallRow kCalls[] = {
    {1, "AppInfo", true, "",
     "Name:s Version:s Identifier:s FilesDir:s CacheDir:s TempDir:s DocumentsDir:s "
     "ResourcesDir:s Languages:S RegionLocale:s FirstWeekday:i HourCycle:i System:s "
     "SystemVersion:s Model:s Restoring:b Background:b"},
    {2, "TimeZone", true, "", "id:s"},
    {3, "Theme", true, "",
     "Dark:b Accent:i ReduceMotion:b ReduceTransparency:b IncreaseContrast:b TextScale:f"},
    {4, "SetAppearance", false, "Source:s", nullptr},
    {5, "Screen", true, "", "Width:f Height:f Scale:f"},
    {6, "Log", false, "error:b line:s", nullptr},
    {7, "CreateWindow", true,
     "ID:i Surface:b OwnScene:b Background:i HasBackground:b Schemes:S Scripts:S ScriptFlags:S "
     "UserAgent:s UserAgentSuffix:s Inspectable:b Autoplay:b SwipeNavigation:b PinchZoom:b "
     "Parent:i ViewType:s ViewArgs:s",
     "Error:s Layer:i"},
    {8, "FirstFrame", false, "ID:i", nullptr},
    {9, "PlaceViews", false, "ID:i Places:y", nullptr},
    {10, "ShowWindow", false, "ID:i", nullptr},
    {11, "HideWindow", false, "ID:i", nullptr},
    {12, "CloseWindow", false, "ID:i", nullptr},
    {13, "SetBackground", false, "ID:i Color:i", nullptr},
    {14, "Focus", false, "ID:i", nullptr},
    {15, "SetTitle", false, "ID:i Title:s", nullptr},
    {16, "CreateTabs", false, "ID:i", nullptr},
    {17, "AddTab", false, "ID:i Window:i Title:s Symbol:s Icon:y", nullptr},
    {18, "ShowTabs", false, "ID:i", nullptr},
    {19, "SelectTab", false, "ID:i Index:i", nullptr},
    {20, "SetTabBadge", false, "ID:i Index:i Badge:s", nullptr},
    {21, "CloseTabs", false, "ID:i", nullptr},
    {22, "PushWindow", false, "Parent:i Child:i Title:s Animated:b", nullptr},
    {23, "PopWindow", false, "ID:i Animated:b", nullptr},
    {24, "SetStack", true, "ID:i Titles:S Keys:S", ""},
    {25, "StackShown", false, "ID:i", nullptr},
    {26, "LoadURL", false, "ID:i URL:s", nullptr},
    {27, "LoadHTML", false, "ID:i HTML:s BaseURL:s", nullptr},
    {28, "Reload", false, "ID:i IgnoreCache:b", nullptr},
    {29, "StopLoading", false, "ID:i", nullptr},
    {30, "GoBack", false, "ID:i", nullptr},
    {31, "GoForward", false, "ID:i", nullptr},
    {32, "Eval", false, "ID:i JS:s", nullptr},
    {33, "CallAsync", false, "ID:i Req:i Body:s", nullptr},
    {34, "SetZoom", false, "ID:i Factor:f", nullptr},
    {35, "SetUserAgent", false, "ID:i UserAgent:s", nullptr},
    {36, "SetUserScripts", false, "ID:i Scripts:S ScriptFlags:S", nullptr},
    {37, "CapturePage", false, "ID:i Req:i", nullptr},
    {38, "UserAgent", true, "ID:i", "UserAgent:s"},
    {39, "SchemeRespond", false, "Req:i Status:i Header:S", nullptr},
    {40, "SchemeData", false, "Req:i Data:y", nullptr},
    {41, "SchemeFinish", false, "Req:i", nullptr},
    {42, "SchemeFail", false, "Req:i Message:s", nullptr},
    {43, "MessageBox", false,
     "Req:i Type:s Title:s Message:s Detail:s Buttons:S DefaultID:i CancelID:i",
     nullptr},
    {44, "OpenFiles", false, "Req:i Multiple:b Directories:b Extensions:S", nullptr},
    {45, "ShareFile", false, "Path:s", nullptr},
    {46, "ClipboardText", true, "", "Text:s OK:b"},
    {47, "SetClipboardText", false, "Text:s", nullptr},
    {48, "OpenURL", true, "URL:s", "OK:b"},
    {49, "SecretGet", true, "Service:s Account:s", "Value:y Found:b Error:s"},
    {50, "SecretSet", true, "Service:s Account:s Value:y", "Error:s"},
    {51, "SecretDelete", true, "Service:s Account:s", "Error:s"},
    {52, "Notify", false,
     "Req:i NotificationID:s Title:s Subtitle:s Body:s Group:s Silent:b",
     nullptr},
    {53, "RemoveNotification", false, "NotificationID:s", nullptr},
    {54, "RemoveAllNotifications", false, "", nullptr},
    {55, "KeepAwake", false, "On:b", nullptr},
    {56, "NetworkStatus", true, "", "Online:b Metered:b"},
    {57, "WatchNetwork", false, "", nullptr},
    {58, "Battery", true, "", "Level:f Charging:b LowPower:b"},
    {59, "SetSystemBars", false, "Style:s Hidden:b", nullptr},
    {60, "SetOrientations", false, "Mask:i", nullptr},
    {61, "Share", false, "Req:i Text:s URL:s Paths:S X:f Y:f", nullptr},
    {62, "SaveFile", false, "Req:i Path:s Name:s", nullptr},
    {63, "ClipboardImage", true, "", "PNG:y"},
    {64, "SetClipboardImage", false, "PNG:y", nullptr},
    {65, "PopupMenu", false, "ID:i Req:i X:f Y:f Items:y", nullptr},
    {66, "SetBarItems", false, "ID:i Titles:S Symbols:S Icons:S", nullptr},
    {67, "PluginCall", false, "Req:i Plugin:s Method:s Args:s", nullptr},
    {68, "AudioOpen", true, "rate:i ahead:i", "error:s"},
    {69, "AudioWrite", true, "samples:y", "error:s"},
    {70, "AudioClose", true, "", ""},
    {71, "Haptic", false, "Kind:s", nullptr},
    {72, "RequestFrame", false, "ID:i", nullptr},
    {73, "SetTextInput", false,
     "ID:i Active:b Show:i Serial:i X:f Y:f Width:f Height:f Document:b Multiline:b Secure:b "
     "Keyboard:s ReturnKey:s Capitalize:s Autocorrect:s Autofill:s Text:s Base:i Length:i "
     "SelStart:i SelEnd:i MarkStart:i MarkEnd:i",
     nullptr},
    {74, "SetCursor", false, "ID:i Cursor:s", nullptr},
    {75, "AccessibilityChanged", false, "ID:i Focus:i", nullptr},
    {76, "Announce", false, "Text:s", nullptr},
    {77, "ShowMenu", false, "ID:i X:f Y:f Actions:S", nullptr},
    {78, "SetBackAvailable", false, "ID:i On:b", nullptr},
    {79, "ShowMagnifier", false, "ID:i X:f Y:f", nullptr},
    {80, "HideMagnifier", false, "ID:i", nullptr},
    {81, "TextMetrics", true,
     "family:s size:f weight:i italic:b",
     "ascent:f descent:f xHeight:f underlinePosition:f underlineThickness:f strikePosition:f"},
    {82, "MeasureText", true, "family:s size:f weight:i italic:b noKern:b texts:S", "widths:F"},
    {83, "TextAdvances", true,
     "family:s size:f weight:i italic:b noKern:b text:s rtl:b",
     "advances:F"},
    {84, "DrawText", true,
     "family:s size:f weight:i italic:b text:s scale:f dx:f",
     "left:i top:i width:i height:i color:b pixels:y"},
    {85, "RegisterFont", true, "data:y family:s", "family:s error:s"},
};
// clang-format on

TEST(CatalogueCalls, TableCoversEveryOpcode) {
  ASSERT_EQ(std::size(kCalls), 85u);
  for (size_t i = 0; i < std::size(kCalls); ++i) EXPECT_EQ(kCalls[i].op, static_cast<int>(i + 1));
}

TEST(CatalogueCalls, CoreEncodesHostDecodes) {
  for (const CallRow& row : kCalls) {
    SCOPED_TRACE(row.name);
    Fields f = Parse(row.fields);
    EXPECT_EQ(w::CallName(row.op), row.name);
    EXPECT_EQ(h::callName(row.op), row.name);
    Ref ref = RefEncode(row.op, f.sig);
    B bytes;
    bool has = w::WithCall(row.op, [&](auto& m) {
      Fill fill{row.op, f};
      m.Visit(fill);
      EXPECT_EQ(fill.k, f.sig.size()) << "missing fields";
      EXPECT_EQ(m.Opcode, row.op);
      EXPECT_EQ(m.Wait(), row.waits);
      const w::Message& base = m;  // the transport sees only the interface
      EXPECT_EQ(base.Wait(), row.waits);
      w::Writer wr;
      base.Encode(wr);
      bytes = wr.Buf;
    });
    if (row.op == 2) {
      EXPECT_FALSE(has) << "the time-zone call is written by hand";
      bytes = {0x02};
    } else {
      EXPECT_TRUE(has);
    }
    EXPECT_EQ(bytes, ref.bytes);

    h::WireReader r(bytes);
    EXPECT_EQ(r.uvarint(), static_cast<uint64_t>(row.op));
    bool decoded = h::decodeCall(row.op, r, [&](const auto& c) {
      EXPECT_EQ(c.opcode, row.op);
      Collect got = HostRecord(c);
      EXPECT_EQ(got.names, HostSpelling(f).names);
      EXPECT_EQ(got.values, Samples(row.op, f.sig));
    });
    EXPECT_EQ(decoded, !f.sig.empty()) << "a record exactly for calls with fields";
    EXPECT_EQ(r.remaining(), 0u);
  }
}

TEST(CatalogueCalls, HostDecodesTruncatedCalls) {
  for (const CallRow& row : kCalls) {
    Fields f = Parse(row.fields);
    Ref ref = RefEncode(row.op, f.sig);
    ForEachCut(ref, 1, [&](size_t len, size_t j, bool inside) {
      B cut(ref.bytes.begin(), ref.bytes.begin() + len);
      h::WireReader r(cut);
      r.uvarint();
      h::decodeCall(row.op, r, [&](const auto& c) {
        ExpectCut(HostRecord(c).values, row.op, f.sig, j, inside, Side::Host, row.name);
      });
      EXPECT_EQ(r.remaining(), 0u) << row.name << " cut at " << len;
    });
  }
}

TEST(CatalogueReplies, HostEncodesCoreDecodes) {
  for (const CallRow& row : kCalls) {
    SCOPED_TRACE(row.name);
    if (!row.reply) {
      EXPECT_FALSE(w::WithCallReply(row.op, [](auto&) {}));
      EXPECT_FALSE(h::withCallReply(row.op, [](auto&) {}));
      continue;
    }
    Fields f = Parse(row.reply);
    Ref ref = RefEncode(0, f.sig);
    B bytes;
    bool hostHas = h::withCallReply(row.op, [&](auto& m) {
      Fields hf = HostSpelling(f);
      Fill fill{0, hf};
      m.visit(fill);
      EXPECT_EQ(fill.k, f.sig.size());
      h::WireWriter wr;
      m.encode(wr);
      bytes = wr.buf;
      EXPECT_EQ(m.encoded(), bytes);
    });
    EXPECT_EQ(hostHas, !f.sig.empty()) << "the host has records exactly for replies with fields";
    EXPECT_EQ(bytes, ref.bytes);

    bool coreHas = w::WithCallReply(row.op, [&](auto& m) {
      w::Reader rd(bytes);
      m.Decode(rd);
      EXPECT_TRUE(rd.Err.ok());
      EXPECT_TRUE(rd.Buf.empty());
      Collect got = CoreRecord(m);
      EXPECT_EQ(got.names, f.names);
      EXPECT_EQ(got.values, Samples(0, f.sig));

      ForEachCut(ref, 0, [&](size_t len, size_t j, bool inside) {
        std::decay_t<decltype(m)> cut;
        w::Reader cr(w::ByteView(bytes.data(), len));
        cut.Decode(cr);
        ExpectCut(CoreRecord(cut).values, 0, f.sig, j, inside, Side::Core, row.name);
      });
    });
    EXPECT_TRUE(coreHas);
  }
}

// ---------------------------------------------------------------- events

// Calls an event constructor with the sample values of its parameters,
// evaluated in order, and records the parameters' wire types.
struct EventArgs {
  int op;
  std::string types;
  size_t k = 0;
  template <class P>
  auto next() {
    if constexpr (std::is_same_v<P, int64_t>) return get<int64_t>('i');
    if constexpr (std::is_same_v<P, bool>) return get<bool>('b');
    if constexpr (std::is_same_v<P, double>) return get<double>('f');
    if constexpr (std::is_same_v<P, std::string_view>) return get<std::string>('s');
    if constexpr (std::is_same_v<P, std::span<const uint8_t>>) return get<B>('y');
    if constexpr (std::is_same_v<P, std::span<const std::string>>) return get<Strs>('S');
    if constexpr (std::is_same_v<P, std::span<const double>>) return get<Flts>('F');
  }
  template <class T>
  T get(char t) {
    types += t;
    return std::get<T>(Sample(op, k++, t));
  }
};

template <class... P>
std::function<B(EventArgs&)> Make(B (*fn)(P...)) {
  return [fn](EventArgs& a) {
    // A braced list evaluates left to right, so field k gets sample k.
    std::tuple<decltype(a.next<P>())...> args{a.next<P>()...};
    return std::apply([fn](auto&... v) { return fn(v...); }, args);
  };
}

struct EventRow {
  int op;
  const char* name;
  bool waits;
  const char* fields;
  const char* reply;  // nullptr: the event does not wait
  std::function<B(EventArgs&)> make;
};

namespace E = KivoHost::Event;

constexpr const char* kTextState =
    "text:s base:i length:i selStart:i selEnd:i markStart:i markEnd:i x:f y:f width:f height:f";

// clang-format off
const EventRow kEvents[] = {
    {1, "ReadyEvent", false, "", nullptr, Make(E::ready)},
    {2, "ActiveEvent", false, "active:b", nullptr, Make(E::active)},
    {3, "BackgroundEvent", true, "background:b", "", Make(E::background)},
    {4, "ThemeChangedEvent", false, "", nullptr, Make(E::themeChanged)},
    {5, "LocaleChangedEvent", false, "", nullptr, Make(E::localeChanged)},
    {6, "TimeZoneChangedEvent", false, "id:s", nullptr, Make(E::timeZoneChanged)},
    {7, "OpenURLsEvent", false, "urls:S", nullptr, Make(E::openURLs)},
    {8, "MemoryWarningEvent", false, "", nullptr, Make(E::memoryWarning)},
    {9, "TerminatingEvent", true, "", "", Make(E::terminating)},
    {10, "ResizedEvent", false,
     "id:i width:f height:f scale:f safeTop:f safeLeft:f safeBottom:f safeRight:f keyboard:f",
     nullptr, Make(E::resized)},
    {11, "BackGestureEvent", false, "id:i phase:s progress:f", nullptr, Make(E::backGesture)},
    {12, "StatusBarTappedEvent", false, "", nullptr, Make(E::statusBarTapped)},
    {13, "ViewPressedEvent", false, "id:i x:f y:f", nullptr, Make(E::viewPressed)},
    {14, "PluginResultEvent", false,
     "req:i result:s error:s code:s",
     nullptr, Make(E::pluginResult)},
    {15, "PluginEventEvent", false, "plugin:s name:s data:s", nullptr, Make(E::pluginEvent)},
    {16, "NetworkChangedEvent", false, "online:b metered:b", nullptr, Make(E::networkChanged)},
    {17, "ShareResultEvent", false, "req:i error:s", nullptr, Make(E::shareResult)},
    {18, "MenuPickedEvent", false, "req:i item:i", nullptr, Make(E::menuPicked)},
    {19, "BarItemClickedEvent", false, "id:i index:i", nullptr, Make(E::barItemClicked)},
    {20, "TabSelectedEvent", false, "id:i index:i", nullptr, Make(E::tabSelected)},
    {21, "StackPoppedEvent", false, "id:i depth:i", nullptr, Make(E::stackPopped)},
    {22, "PoppedEvent", false, "id:i", nullptr, Make(E::popped)},
    {23, "BackPressedEvent", true, "id:i", "handled:b", Make(E::backPressed)},
    {24, "MessageEvent", false, "id:i text:s", nullptr, Make(E::message)},
    {25, "WillNavigateEvent", true,
     "id:i url:s mainFrame:b userInitiated:b unasked:b reload:b",
     "allow:b", Make(E::willNavigate)},
    {26, "NewWindowEvent", true, "id:i url:s userInitiated:b", "handled:b", Make(E::newWindow)},
    {27, "PageStateEvent", false,
     "id:i url:s title:s loading:b canGoBack:b canGoForward:b",
     nullptr, Make(E::pageState)},
    {28, "NavigationStartedEvent", false, "id:i url:s", nullptr, Make(E::navigationStarted)},
    {29, "NavigationCommittedEvent", false, "id:i url:s", nullptr, Make(E::navigationCommitted)},
    {30, "LoadFinishedEvent", false, "id:i", nullptr, Make(E::loadFinished)},
    {31, "LoadFailedEvent", false, "id:i url:s code:i description:s", nullptr, Make(E::loadFailed)},
    {32, "ClosedByPageEvent", false, "id:i", nullptr, Make(E::closedByPage)},
    {33, "WindowFrontEvent", false, "id:i", nullptr, Make(E::windowFront)},
    {34, "ProcessGoneEvent", false, "id:i reason:s", nullptr, Make(E::processGone)},
    {35, "PermissionRequestedEvent", true,
     "id:i kinds:S origin:s",
     "allow:b", Make(E::permissionRequested)},
    {36, "SchemeRequestEvent", false,
     "id:i req:i method:s url:s header:S body:y hasBody:b",
     nullptr, Make(E::schemeRequest)},
    {37, "SchemeCancelEvent", false, "req:i", nullptr, Make(E::schemeCancel)},
    {38, "AsyncResultEvent", false, "req:i result:s error:s", nullptr, Make(E::asyncResult)},
    {39, "CapturedEvent", false, "req:i png:y error:s", nullptr, Make(E::captured)},
    {40, "MessageBoxResultEvent", false, "req:i response:i", nullptr, Make(E::messageBoxResult)},
    {41, "FilesResultEvent", false, "req:i paths:S error:s", nullptr, Make(E::filesResult)},
    {42, "NotifyDoneEvent", false, "req:i error:s", nullptr, Make(E::notifyDone)},
    {43, "NotificationClickedEvent", false,
     "notificationID:s",
     nullptr, Make(E::notificationClicked)},
    {44, "FrameEvent", false, "id:i", nullptr, Make(E::frame)},
    {45, "SurfaceChangedEvent", false,
     "id:i handle:i width:f height:f scale:f refresh:f",
     nullptr, Make(E::surfaceChanged)},
    {46, "SurfaceDestroyedEvent", true, "id:i", "", Make(E::surfaceDestroyed)},
    {47, "TouchEvent", false,
     "id:i pointer:i phase:s kind:s x:f y:f pressure:f buttons:i time:f",
     nullptr, Make(E::touch)},
    {48, "ScrollEvent", false,
     "id:i x:f y:f dx:f dy:f precise:b phase:s",
     nullptr, Make(E::scroll)},
    {49, "KeyEvent", true, "id:i down:b key:s text:s mods:i repeated:b", "handled:b", Make(E::key)},
    {50, "TextReplaceEvent", true,
     "id:i hasRange:b start:i end:i text:s",
     kTextState, Make(E::textReplace)},
    {51, "TextMarkEvent", true,
     "id:i hasRange:b start:i end:i text:s selStart:i selEnd:i",
     kTextState, Make(E::textMark)},
    {52, "TextUnmarkEvent", true, "id:i", kTextState, Make(E::textUnmark)},
    {53, "TextDeleteEvent", true, "id:i before:i after:i", kTextState, Make(E::textDelete)},
    {54, "TextSelectEvent", true, "id:i start:i end:i", kTextState, Make(E::textSelect)},
    {55, "TextCommandEvent", true, "id:i command:s", kTextState, Make(E::textCommand)},
    {56, "TextStateEvent", true, "id:i", kTextState, Make(E::textState)},
    {57, "TextRangeEvent", true, "id:i start:i end:i", "text:s start:i end:i", Make(E::textRange)},
    {58, "TextBoundsEvent", true,
     "id:i start:i end:i",
     "ok:b x:f y:f width:f height:f end:i", Make(E::textBounds)},
    {59, "TextIndexAtEvent", true, "id:i x:f y:f", "ok:b index:i", Make(E::textIndexAt)},
    {60, "TextInputEndedEvent", false, "id:i", nullptr, Make(E::textInputEnded)},
    {61, "AccessibilityTreeEvent", true, "id:i", "nodes:y", Make(E::accessibilityTree)},
    {62, "AccessibilityActionEvent", true,
     "id:i node:i action:s",
     "handled:b", Make(E::accessibilityAction)},
};
// clang-format on

TEST(CatalogueEvents, TableCoversEveryOpcode) {
  ASSERT_EQ(std::size(kEvents), 62u);
  for (size_t i = 0; i < std::size(kEvents); ++i) EXPECT_EQ(kEvents[i].op, static_cast<int>(i + 1));
}

// Decodes an event's fields on the core side: its record, or for an event of
// at most one field, the field read directly.
Collect CoreEvent(const EventRow& row, const Fields& f, w::ByteView fieldBytes, bool* hasRecord) {
  w::Reader rd(fieldBytes);
  Collect got;
  *hasRecord = w::WithEvent(row.op, [&](auto& m) {
    EXPECT_EQ(m.Opcode, row.op);
    m.Decode(rd);
    got = CoreRecord(m);
  });
  if (!*hasRecord) {
    got.values = ReadBySig(rd, f.sig);
    got.names = f.names;
  }
  return got;
}

TEST(CatalogueEvents, HostEncodesCoreDecodes) {
  for (const EventRow& row : kEvents) {
    SCOPED_TRACE(row.name);
    Fields f = Parse(row.fields);
    EXPECT_EQ(w::EventName(row.op), row.name);
    EXPECT_EQ(h::eventName(row.op), row.name);
    EXPECT_EQ(kivo::mobile::EventWaits(row.op), row.waits);

    EventArgs args{row.op, ""};
    B bytes = row.make(args);
    EXPECT_EQ(args.types, f.sig) << "constructor parameters";
    Ref ref = RefEncode(row.op, f.sig);
    EXPECT_EQ(bytes, ref.bytes);

    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], static_cast<uint8_t>(row.op));
    bool hasRecord = false;
    Collect got = CoreEvent(row, f, w::ByteView(bytes).subspan(1), &hasRecord);
    EXPECT_EQ(hasRecord, f.sig.size() > 1) << "a record exactly for events of several fields";
    EXPECT_EQ(got.names, f.names);
    EXPECT_EQ(got.values, Samples(row.op, f.sig));

    ForEachCut(ref, 1, [&](size_t len, size_t j, bool inside) {
      Collect cut = CoreEvent(row, f, w::ByteView(bytes.data() + 1, len - 1), &hasRecord);
      ExpectCut(cut.values, row.op, f.sig, j, inside, Side::Core, row.name);
    });
  }
}

// The core writes the reply of a waiting event: the three text replies as
// records, every other one field by field (as the reference does).
B CoreEventReply(const EventRow& row, const Fields& f) {
  auto encode = [&](auto m) {
    Fill fill{0, f};
    m.Visit(fill);
    EXPECT_EQ(fill.k, f.sig.size());
    w::Writer wr;
    m.Encode(wr);
    return wr.Buf;
  };
  if (row.op >= 50 && row.op <= 56) return encode(w::TextStateReply{});
  if (row.op == 57) return encode(w::TextRangeReply{});
  if (row.op == 58) return encode(w::TextBoundsReply{});
  return RefEncode(0, f.sig).bytes;
}

TEST(CatalogueEventReplies, CoreEncodesHostDecodes) {
  for (const EventRow& row : kEvents) {
    SCOPED_TRACE(row.name);
    if (!row.reply) {
      EXPECT_FALSE(h::decodeEventReply(row.op, B{}, [](const auto&) {}));
      continue;
    }
    Fields f = Parse(row.reply);
    B bytes = CoreEventReply(row, f);
    Ref ref = RefEncode(0, f.sig);
    EXPECT_EQ(bytes, ref.bytes);

    std::vector<Value> zeros;
    for (char t : f.sig) zeros.push_back(Zero(t));
    auto decode = [&](const std::optional<B>& reply, const std::vector<Value>* want) {
      bool known = h::decodeEventReply(row.op, reply, [&](const auto& rec) {
        if (!want) {
          EXPECT_FALSE(rec.has_value()) << "an absent reply stays absent";
          return;
        }
        ASSERT_TRUE(rec.has_value());
        Collect got = HostRecord(*rec);
        EXPECT_EQ(got.names, HostSpelling(f).names);
        EXPECT_EQ(got.values, *want);
      });
      EXPECT_TRUE(known);
    };
    std::vector<Value> samples = Samples(0, f.sig);
    decode(bytes, &samples);
    decode(B{}, &zeros);  // empty: a record of zero fields
    decode(std::nullopt, nullptr);

    ForEachCut(ref, 0, [&](size_t len, size_t j, bool inside) {
      B cut(bytes.begin(), bytes.begin() + len);
      h::decodeEventReply(row.op, cut, [&](const auto& rec) {
        ASSERT_TRUE(rec.has_value());
        ExpectCut(HostRecord(*rec).values, 0, f.sig, j, inside, Side::Host, row.name);
      });
    });
  }
}

TEST(CatalogueNames, UnknownOpcodesHaveNoName) {
  for (uint64_t op : {uint64_t{0}, uint64_t{86}, uint64_t{200}, ~uint64_t{0}}) {
    EXPECT_EQ(w::CallName(op), "");
    EXPECT_EQ(h::callName(op), "");
  }
  for (uint64_t op : {uint64_t{0}, uint64_t{63}, uint64_t{128}}) {
    EXPECT_EQ(w::EventName(op), "");
    EXPECT_EQ(h::eventName(op), "");
    EXPECT_FALSE(kivo::mobile::EventWaits(op));
  }
}

}  // namespace
