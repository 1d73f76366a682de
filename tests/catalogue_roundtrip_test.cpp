// Every call, reply and event through both halves.
//
// The tables below are transcribed by hand from the catalogue: opcode, name,
// whether it waits, and the wire types of its fields in order (i int, b bool,
// f float, s string, y bytes, S strings, F floats). Each record is filled with
// distinct non-zero values, encoded by one half, compared with the bytes that
// the hand signature gives, and decoded by the other half.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "KivoHost/App/Calls.h"
#include "KivoHost/App/Events.h"
#include "KivoHost/App/Replies.h"
#include "kivo/internal/mobile/waiting.h"
#include "kivo/internal/mobile/wire/catalogue.h"

namespace {

namespace w = kivo::mobile::wire;
namespace h = KivoHost;
using B = std::vector<uint8_t>;
using Strs = std::vector<std::string>;
using Flts = std::vector<double>;
using Value = std::variant<int64_t, bool, double, std::string, B, Strs, Flts>;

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

// Sets every field of a record to its sample value, checking its type
// against the hand signature.
struct Fill {
  int op;
  std::string_view sig;
  size_t k = 0;
  template <class T>
  void operator()(const char* name, T& f) {
    ASSERT_LT(k, sig.size()) << "extra field " << name;
    EXPECT_EQ(TypeChar<T>(), sig[k]) << "field " << name;
    if (TypeChar<T>() == sig[k]) f = std::get<T>(Sample(op, k, sig[k]));
    ++k;
  }
};

struct Collect {
  std::vector<Value> out;
  template <class T>
  void operator()(const char*, const T& f) {
    out.push_back(f);
  }
};

template <class R>
std::vector<Value> Fields(const R& r) {
  Collect c;
  r.Visit(c);
  return c.out;
}
template <class R>
std::vector<Value> HostFields(const R& r) {
  Collect c;
  r.visit(c);
  return c.out;
}

// After a cut at the end of field j (or inside field j when mid), the fields
// before j keep their values and the fields after it are zero.
void ExpectCut(const std::vector<Value>& got, int op, std::string_view sig, size_t j, bool mid,
               const std::string& what) {
  ASSERT_EQ(got.size(), sig.size()) << what;
  for (size_t k = 0; k < sig.size(); ++k) {
    if (mid && k == j) continue;  // a list cut inside may keep its complete items
    Value want = k < j ? Sample(op, k, sig[k]) : Zero(sig[k]);
    EXPECT_EQ(got[k], want) << what << ": field " << k << " after a cut at field " << j
                            << (mid ? " (inside)" : "");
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
  const char* sig;
  const char* reply;  // nullptr: no reply
};

// clang-format off
const CallRow kCalls[] = {
    {1, "AppInfo", true, "", "ssssssssSsiisssbb"},
    {2, "TimeZone", true, "", "s"},
    {3, "Theme", true, "", "bibbbf"},
    {4, "SetAppearance", false, "s", nullptr},
    {5, "Screen", true, "", "fff"},
    {6, "Log", false, "bs", nullptr},
    {7, "CreateWindow", true, "ibbibSSSssbbbbiss", "si"},
    {8, "FirstFrame", false, "i", nullptr},
    {9, "PlaceViews", false, "iy", nullptr},
    {10, "ShowWindow", false, "i", nullptr},
    {11, "HideWindow", false, "i", nullptr},
    {12, "CloseWindow", false, "i", nullptr},
    {13, "SetBackground", false, "ii", nullptr},
    {14, "Focus", false, "i", nullptr},
    {15, "SetTitle", false, "is", nullptr},
    {16, "CreateTabs", false, "i", nullptr},
    {17, "AddTab", false, "iissy", nullptr},
    {18, "ShowTabs", false, "i", nullptr},
    {19, "SelectTab", false, "ii", nullptr},
    {20, "SetTabBadge", false, "iis", nullptr},
    {21, "CloseTabs", false, "i", nullptr},
    {22, "PushWindow", false, "iisb", nullptr},
    {23, "PopWindow", false, "ib", nullptr},
    {24, "SetStack", true, "iSS", ""},
    {25, "StackShown", false, "i", nullptr},
    {26, "LoadURL", false, "is", nullptr},
    {27, "LoadHTML", false, "iss", nullptr},
    {28, "Reload", false, "ib", nullptr},
    {29, "StopLoading", false, "i", nullptr},
    {30, "GoBack", false, "i", nullptr},
    {31, "GoForward", false, "i", nullptr},
    {32, "Eval", false, "is", nullptr},
    {33, "CallAsync", false, "iis", nullptr},
    {34, "SetZoom", false, "if", nullptr},
    {35, "SetUserAgent", false, "is", nullptr},
    {36, "SetUserScripts", false, "iSS", nullptr},
    {37, "CapturePage", false, "ii", nullptr},
    {38, "UserAgent", true, "i", "s"},
    {39, "SchemeRespond", false, "iiS", nullptr},
    {40, "SchemeData", false, "iy", nullptr},
    {41, "SchemeFinish", false, "i", nullptr},
    {42, "SchemeFail", false, "is", nullptr},
    {43, "MessageBox", false, "issssSii", nullptr},
    {44, "OpenFiles", false, "ibbS", nullptr},
    {45, "ShareFile", false, "s", nullptr},
    {46, "ClipboardText", true, "", "sb"},
    {47, "SetClipboardText", false, "s", nullptr},
    {48, "OpenURL", true, "s", "b"},
    {49, "SecretGet", true, "ss", "ybs"},
    {50, "SecretSet", true, "ssy", "s"},
    {51, "SecretDelete", true, "ss", "s"},
    {52, "Notify", false, "isssssb", nullptr},
    {53, "RemoveNotification", false, "s", nullptr},
    {54, "RemoveAllNotifications", false, "", nullptr},
    {55, "KeepAwake", false, "b", nullptr},
    {56, "NetworkStatus", true, "", "bb"},
    {57, "WatchNetwork", false, "", nullptr},
    {58, "Battery", true, "", "fbb"},
    {59, "SetSystemBars", false, "sb", nullptr},
    {60, "SetOrientations", false, "i", nullptr},
    {61, "Share", false, "issSff", nullptr},
    {62, "SaveFile", false, "iss", nullptr},
    {63, "ClipboardImage", true, "", "y"},
    {64, "SetClipboardImage", false, "y", nullptr},
    {65, "PopupMenu", false, "iiffy", nullptr},
    {66, "SetBarItems", false, "iSSS", nullptr},
    {67, "PluginCall", false, "isss", nullptr},
    {68, "AudioOpen", true, "ii", "s"},
    {69, "AudioWrite", true, "y", "s"},
    {70, "AudioClose", true, "", ""},
    {71, "Haptic", false, "s", nullptr},
    {72, "RequestFrame", false, "i", nullptr},
    {73, "SetTextInput", false, "ibiiffffbbbssssssiiiiii", nullptr},
    {74, "SetCursor", false, "is", nullptr},
    {75, "AccessibilityChanged", false, "ii", nullptr},
    {76, "Announce", false, "s", nullptr},
    {77, "ShowMenu", false, "iffS", nullptr},
    {78, "SetBackAvailable", false, "ib", nullptr},
    {79, "ShowMagnifier", false, "iff", nullptr},
    {80, "HideMagnifier", false, "i", nullptr},
    {81, "TextMetrics", true, "sfib", "ffffff"},
    {82, "MeasureText", true, "sfibbS", "F"},
    {83, "TextAdvances", true, "sfibbsb", "F"},
    {84, "DrawText", true, "sfibsff", "iiiiby"},
    {85, "RegisterFont", true, "ys", "ss"},
};
// clang-format on

TEST(CatalogueCalls, TableCoversEveryOpcode) {
  ASSERT_EQ(std::size(kCalls), 85u);
  for (size_t i = 0; i < std::size(kCalls); ++i) EXPECT_EQ(kCalls[i].op, static_cast<int>(i + 1));
}

TEST(CatalogueCalls, CoreEncodesHostDecodes) {
  for (const CallRow& row : kCalls) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(w::CallName(row.op), row.name);
    EXPECT_EQ(h::callName(row.op), row.name);
    Ref ref = RefEncode(row.op, row.sig);
    B bytes;
    bool has = w::WithCall(row.op, [&](auto& m) {
      Fill fill{row.op, row.sig};
      m.Visit(fill);
      EXPECT_EQ(fill.k, std::string_view(row.sig).size()) << "missing fields";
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
      EXPECT_EQ(HostFields(c), Samples(row.op, row.sig));
    });
    EXPECT_EQ(decoded, std::string_view(row.sig).size() > 0)
        << "a record exactly for calls with fields";
    EXPECT_EQ(r.remaining(), 0u);
  }
}

TEST(CatalogueCalls, HostDecodesTruncatedCalls) {
  for (const CallRow& row : kCalls) {
    std::string_view sig = row.sig;
    if (sig.empty()) continue;
    Ref ref = RefEncode(row.op, sig);
    size_t start = 1;
    for (size_t j = 0; j < sig.size(); ++j) {
      // Cut right before field j, and one byte into it.
      for (bool mid : {false, true}) {
        size_t len = start + (mid ? 1 : 0);
        if (mid && len >= ref.ends[j]) continue;
        B cut(ref.bytes.begin(), ref.bytes.begin() + len);
        h::WireReader r(cut);
        r.uvarint();
        h::decodeCall(row.op, r, [&](const auto& c) {
          ExpectCut(HostFields(c), row.op, sig, j, mid, row.name);
        });
      }
      start = ref.ends[j];
    }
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
    std::string_view sig = row.reply;
    Ref ref = RefEncode(0, sig);
    B bytes;
    bool hostHas = h::withCallReply(row.op, [&](auto& m) {
      Fill fill{0, sig};
      m.visit(fill);
      EXPECT_EQ(fill.k, sig.size());
      h::WireWriter wr;
      m.encode(wr);
      bytes = wr.buf;
      EXPECT_EQ(m.encoded(), bytes);
    });
    EXPECT_EQ(hostHas, !sig.empty()) << "the host has records exactly for replies with fields";
    EXPECT_EQ(bytes, ref.bytes);

    bool coreHas = w::WithCallReply(row.op, [&](auto& m) {
      w::Reader rd(bytes);
      m.Decode(rd);
      EXPECT_TRUE(rd.Err.ok());
      EXPECT_TRUE(rd.Buf.empty());
      EXPECT_EQ(Fields(m), Samples(0, sig));

      // Cut before each field and one byte into it.
      size_t start = 0;
      for (size_t j = 0; j < sig.size(); ++j) {
        for (bool mid : {false, true}) {
          size_t len = start + (mid ? 1 : 0);
          if (mid && len >= ref.ends[j]) continue;
          std::decay_t<decltype(m)> cut;
          w::Reader cr(w::ByteView(bytes.data(), len));
          cut.Decode(cr);
          ExpectCut(Fields(cut), 0, sig, j, mid, row.name);
        }
        start = ref.ends[j];
      }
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
  const char* sig;
  const char* reply;  // nullptr: the event does not wait
  std::function<B(EventArgs&)> make;
};

namespace E = KivoHost::Event;

// clang-format off
const EventRow kEvents[] = {
    {1, "ReadyEvent", false, "", nullptr, Make(E::ready)},
    {2, "ActiveEvent", false, "b", nullptr, Make(E::active)},
    {3, "BackgroundEvent", true, "b", "", Make(E::background)},
    {4, "ThemeChangedEvent", false, "", nullptr, Make(E::themeChanged)},
    {5, "LocaleChangedEvent", false, "", nullptr, Make(E::localeChanged)},
    {6, "TimeZoneChangedEvent", false, "s", nullptr, Make(E::timeZoneChanged)},
    {7, "OpenURLsEvent", false, "S", nullptr, Make(E::openURLs)},
    {8, "MemoryWarningEvent", false, "", nullptr, Make(E::memoryWarning)},
    {9, "TerminatingEvent", true, "", "", Make(E::terminating)},
    {10, "ResizedEvent", false, "iffffffff", nullptr, Make(E::resized)},
    {11, "BackGestureEvent", false, "isf", nullptr, Make(E::backGesture)},
    {12, "StatusBarTappedEvent", false, "", nullptr, Make(E::statusBarTapped)},
    {13, "ViewPressedEvent", false, "iff", nullptr, Make(E::viewPressed)},
    {14, "PluginResultEvent", false, "isss", nullptr, Make(E::pluginResult)},
    {15, "PluginEventEvent", false, "sss", nullptr, Make(E::pluginEvent)},
    {16, "NetworkChangedEvent", false, "bb", nullptr, Make(E::networkChanged)},
    {17, "ShareResultEvent", false, "is", nullptr, Make(E::shareResult)},
    {18, "MenuPickedEvent", false, "ii", nullptr, Make(E::menuPicked)},
    {19, "BarItemClickedEvent", false, "ii", nullptr, Make(E::barItemClicked)},
    {20, "TabSelectedEvent", false, "ii", nullptr, Make(E::tabSelected)},
    {21, "StackPoppedEvent", false, "ii", nullptr, Make(E::stackPopped)},
    {22, "PoppedEvent", false, "i", nullptr, Make(E::popped)},
    {23, "BackPressedEvent", true, "i", "b", Make(E::backPressed)},
    {24, "MessageEvent", false, "is", nullptr, Make(E::message)},
    {25, "WillNavigateEvent", true, "isbbbb", "b", Make(E::willNavigate)},
    {26, "NewWindowEvent", true, "isb", "b", Make(E::newWindow)},
    {27, "PageStateEvent", false, "issbbb", nullptr, Make(E::pageState)},
    {28, "NavigationStartedEvent", false, "is", nullptr, Make(E::navigationStarted)},
    {29, "NavigationCommittedEvent", false, "is", nullptr, Make(E::navigationCommitted)},
    {30, "LoadFinishedEvent", false, "i", nullptr, Make(E::loadFinished)},
    {31, "LoadFailedEvent", false, "isis", nullptr, Make(E::loadFailed)},
    {32, "ClosedByPageEvent", false, "i", nullptr, Make(E::closedByPage)},
    {33, "WindowFrontEvent", false, "i", nullptr, Make(E::windowFront)},
    {34, "ProcessGoneEvent", false, "is", nullptr, Make(E::processGone)},
    {35, "PermissionRequestedEvent", true, "iSs", "b", Make(E::permissionRequested)},
    {36, "SchemeRequestEvent", false, "iissSyb", nullptr, Make(E::schemeRequest)},
    {37, "SchemeCancelEvent", false, "i", nullptr, Make(E::schemeCancel)},
    {38, "AsyncResultEvent", false, "iss", nullptr, Make(E::asyncResult)},
    {39, "CapturedEvent", false, "iys", nullptr, Make(E::captured)},
    {40, "MessageBoxResultEvent", false, "ii", nullptr, Make(E::messageBoxResult)},
    {41, "FilesResultEvent", false, "iSs", nullptr, Make(E::filesResult)},
    {42, "NotifyDoneEvent", false, "is", nullptr, Make(E::notifyDone)},
    {43, "NotificationClickedEvent", false, "s", nullptr, Make(E::notificationClicked)},
    {44, "FrameEvent", false, "i", nullptr, Make(E::frame)},
    {45, "SurfaceChangedEvent", false, "iiffff", nullptr, Make(E::surfaceChanged)},
    {46, "SurfaceDestroyedEvent", true, "i", "", Make(E::surfaceDestroyed)},
    {47, "TouchEvent", false, "iissfffif", nullptr, Make(E::touch)},
    {48, "ScrollEvent", false, "iffffbs", nullptr, Make(E::scroll)},
    {49, "KeyEvent", true, "ibssib", "b", Make(E::key)},
    {50, "TextReplaceEvent", true, "ibiis", "siiiiiiffff", Make(E::textReplace)},
    {51, "TextMarkEvent", true, "ibiisii", "siiiiiiffff", Make(E::textMark)},
    {52, "TextUnmarkEvent", true, "i", "siiiiiiffff", Make(E::textUnmark)},
    {53, "TextDeleteEvent", true, "iii", "siiiiiiffff", Make(E::textDelete)},
    {54, "TextSelectEvent", true, "iii", "siiiiiiffff", Make(E::textSelect)},
    {55, "TextCommandEvent", true, "is", "siiiiiiffff", Make(E::textCommand)},
    {56, "TextStateEvent", true, "i", "siiiiiiffff", Make(E::textState)},
    {57, "TextRangeEvent", true, "iii", "sii", Make(E::textRange)},
    {58, "TextBoundsEvent", true, "iii", "bffffi", Make(E::textBounds)},
    {59, "TextIndexAtEvent", true, "iff", "bi", Make(E::textIndexAt)},
    {60, "TextInputEndedEvent", false, "i", nullptr, Make(E::textInputEnded)},
    {61, "AccessibilityTreeEvent", true, "i", "y", Make(E::accessibilityTree)},
    {62, "AccessibilityActionEvent", true, "iis", "b", Make(E::accessibilityAction)},
};
// clang-format on

TEST(CatalogueEvents, TableCoversEveryOpcode) {
  ASSERT_EQ(std::size(kEvents), 62u);
  for (size_t i = 0; i < std::size(kEvents); ++i) EXPECT_EQ(kEvents[i].op, static_cast<int>(i + 1));
}

// Decodes an event's fields on the core side: its record, or for an event of
// at most one field, the field read directly.
std::vector<Value> CoreEventFields(const EventRow& row, w::ByteView fieldBytes, bool* hasRecord) {
  w::Reader rd(fieldBytes);
  std::vector<Value> got;
  *hasRecord = w::WithEvent(row.op, [&](auto& m) {
    EXPECT_EQ(m.Opcode, row.op);
    m.Decode(rd);
    got = Fields(m);
  });
  if (!*hasRecord) got = ReadBySig(rd, row.sig);
  return got;
}

TEST(CatalogueEvents, HostEncodesCoreDecodes) {
  for (const EventRow& row : kEvents) {
    SCOPED_TRACE(row.name);
    std::string_view sig = row.sig;
    EXPECT_EQ(w::EventName(row.op), row.name);
    EXPECT_EQ(h::eventName(row.op), row.name);
    EXPECT_EQ(kivo::mobile::EventWaits(row.op), row.waits);

    EventArgs args{row.op, ""};
    B bytes = row.make(args);
    EXPECT_EQ(args.types, sig) << "constructor parameters";
    Ref ref = RefEncode(row.op, sig);
    EXPECT_EQ(bytes, ref.bytes);

    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], static_cast<uint8_t>(row.op));
    bool hasRecord = false;
    std::vector<Value> got = CoreEventFields(row, w::ByteView(bytes).subspan(1), &hasRecord);
    EXPECT_EQ(hasRecord, sig.size() > 1) << "a record exactly for events of several fields";
    EXPECT_EQ(got, Samples(row.op, sig));

    size_t start = 1;
    for (size_t j = 0; j < sig.size(); ++j) {
      for (bool mid : {false, true}) {
        size_t len = start + (mid ? 1 : 0);
        if (mid && len >= ref.ends[j]) continue;
        std::vector<Value> cut =
            CoreEventFields(row, w::ByteView(bytes.data() + 1, len - 1), &hasRecord);
        ExpectCut(cut, row.op, sig, j, mid, row.name);
      }
      start = ref.ends[j];
    }
  }
}

// The core writes the reply of a waiting event: the three text replies as
// records, every other one field by field (as the reference does).
B CoreEventReply(const EventRow& row) {
  std::string_view sig = row.reply;
  auto encode = [&](auto m) {
    Fill fill{0, sig};
    m.Visit(fill);
    EXPECT_EQ(fill.k, sig.size());
    w::Writer wr;
    m.Encode(wr);
    return wr.Buf;
  };
  if (row.op >= 50 && row.op <= 56) return encode(w::TextStateReply{});
  if (row.op == 57) return encode(w::TextRangeReply{});
  if (row.op == 58) return encode(w::TextBoundsReply{});
  return RefEncode(0, sig).bytes;
}

TEST(CatalogueEventReplies, CoreEncodesHostDecodes) {
  for (const EventRow& row : kEvents) {
    SCOPED_TRACE(row.name);
    if (!row.reply) {
      EXPECT_FALSE(h::decodeEventReply(row.op, B{}, [](const auto&) {}));
      continue;
    }
    std::string_view sig = row.reply;
    B bytes = CoreEventReply(row);
    Ref ref = RefEncode(0, sig);
    EXPECT_EQ(bytes, ref.bytes);

    std::vector<Value> zeros;
    for (char t : sig) zeros.push_back(Zero(t));
    auto decode = [&](const std::optional<B>& reply, const std::vector<Value>* want) {
      bool known = h::decodeEventReply(row.op, reply, [&](const auto& rec) {
        if (!want) {
          EXPECT_FALSE(rec.has_value()) << "an absent reply stays absent";
          return;
        }
        ASSERT_TRUE(rec.has_value());
        EXPECT_EQ(HostFields(*rec), *want);
      });
      EXPECT_TRUE(known);
    };
    std::vector<Value> samples = Samples(0, sig);
    decode(bytes, &samples);
    decode(B{}, &zeros);  // empty: a record of zero fields
    decode(std::nullopt, nullptr);

    size_t start = 0;
    for (size_t j = 0; j < sig.size(); ++j) {
      B cut(bytes.begin(), bytes.begin() + start);
      h::decodeEventReply(row.op, cut, [&](const auto& rec) {
        ASSERT_TRUE(rec.has_value());
        ExpectCut(HostFields(*rec), 0, sig, j, false, row.name);
      });
      start = ref.ends[j];
    }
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
