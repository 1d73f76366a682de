// The catalogue transcribed by hand, for the tests that check both halves
// against it: opcode, name, whether it waits, and the fields in order with
// their names and wire types (i int, b bool, f float, s string, y bytes,
// S strings, F floats). Nothing here is read from the generator's table, so
// a fault in the table or in what it generates shows as a difference.
//
// Also the helpers those tests share: sample values, reference bytes built
// field by field, and visitors that fill or collect a record's fields.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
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
#include "kivo/internal/mobile/wire/catalogue.h"

namespace catalogue_table {

namespace w = kivo::mobile::wire;
namespace h = KivoHost;
using B = std::vector<uint8_t>;
using Strs = std::vector<std::string>;
using Flts = std::vector<double>;
using Value = std::variant<int64_t, bool, double, std::string, B, Strs, Flts>;

// A field list of the tables, "ID:i Surface:b", split into names and types.
struct Fields {
  // names[k] and sig[k] describe the same field, in wire order, so sig.size() is the field count
  // used by the tests.
  std::vector<std::string> names;
  // One type letter per field: "ID:i Surface:b" gives names {ID, Surface} and sig "ib".
  std::string sig;
};
// Cuts the list at single spaces and each item at its colon. The letter is taken from the end of
// the item, so a type is exactly one character.
inline Fields Parse(const char* list) {
  Fields f;
  // A null list parses like an empty one, to no fields. Tests that must tell "no reply" from "a
  // reply without fields" therefore look at the row's pointer before they parse it.
  std::string_view s = list ? list : "";
  while (!s.empty()) {
    size_t end = s.find(' ');
    std::string_view part = s.substr(0, end);
    size_t colon = part.find(':');
    // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a function
    // that returns void. A malformed item is reported and parsing goes on.
    EXPECT_TRUE(colon != std::string_view::npos && colon + 2 == part.size()) << part;
    f.names.emplace_back(part.substr(0, colon));
    f.sig += part.back();
    // For the last item find gave npos, and end + 1 would wrap round to 0 and start the list
    // again, so the view is emptied by hand to end the loop.
    s = end == std::string_view::npos ? std::string_view() : s.substr(end + 1);
  }
  return f;
}

// The host spells a field with its first word in lower case: ID is id, URL
// url, BaseURL baseURL, NotificationID notificationID.
inline std::string HostName(const std::string& core) {
  // Lowers the whole name if it has no lower-case letter, otherwise only its first character. HTML
  // becomes html, BaseURL becomes baseURL, and a name already in lower camel case comes back
  // unchanged. An acronym followed by a word does not fit the rule: URLPath would give uRLPath.
  std::string out = core;
  bool allUpper = true;
  // Only a to z clears the flag, so a digit counts as upper case here.
  for (char c : core) allUpper = allUpper && !(c >= 'a' && c <= 'z');
  // Index 0 is lowered in either case; the later ones only when the whole name is a single
  // acronym.
  for (size_t i = 0; i < out.size() && (i == 0 || allUpper); ++i)
    out[i] = static_cast<char>(std::tolower(out[i]));
  return out;
}

// Maps a C++ field type back to its letter in the tables. The match is exact: an int32_t field is
// not 'i' but '?', which equals no letter of a signature.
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
inline Value Sample(int op, size_t k, char t) {
  // Opcode and field index are both part of n, so a value that lands in the wrong field or message
  // is noticed. Field 2 of call 7 has n = 7003. Replies use op 0, so their n is simply k + 1 and
  // is the same for every reply.
  int64_t n = op * 1000 + static_cast<int64_t>(k) + 1;
  switch (t) {
    case 'i':
      // Odd fields are negative, and every third one is scaled up. With op 7, field 1 is -7002 and
      // field 2 is 7003 * 1000003 = 7003021009, which does not fit in 32 bits, so a narrowed
      // integer would show.
      return (k % 2 ? -n : n) * (k % 3 == 2 ? 1000003 : 1);
    case 'b':
      // A bool has just one non-zero value, so all bools share it. Two swapped bools are told
      // apart by their names, not by their values.
      return true;
    case 'f':
      // The fraction 0.375 is exact in binary, so the tests can compare with == after a round
      // trip. Field 1 of op 5 is -5002.375.
      return (k % 2 ? -1.0 : 1.0) * (static_cast<double>(n) + 0.375);
    case 's':
      // The last character takes two bytes in UTF-8, so byte length and character count differ:
      // for n = 1001 the text is 7 bytes but 6 characters. A cut may also fall in the middle of
      // that character.
      return "f" + std::to_string(n) + "\xC3\xA9";
    case 'y':
      // Holds 0xFF and ends in a zero byte, so code that treats the data as text or stops at a
      // terminator would change it.
      return B{static_cast<uint8_t>(k + 1), 0xFF, static_cast<uint8_t>(op), 0x00};
    case 'S':
      // Two items, so that a cut inside the list can leave the first one complete, which is what
      // ExpectListPrefix looks at.
      return Strs{"a" + std::to_string(n), "b" + std::to_string(n)};
    case 'F':
      // The second item stays non-zero for replies too: with op 0 it is -0.25.
      return Flts{static_cast<double>(n) + 0.5, -(static_cast<double>(op) + 0.25)};
  }
  // Reports the bad letter without ending the test, since the function must still return a Value.
  ADD_FAILURE() << "bad type " << t;
  return int64_t{0};
}

// What a field holds when the message ends before it. The alternative matters as much as the
// value: variants compare their index first, so int64_t{0} and 0.0 are unequal as Values.
inline Value Zero(char t) {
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
    // Stands for 'F', and also takes any unknown letter without reporting it; Sample is the one
    // that complains.
    default:
      return Flts();
  }
}

// The values expected after decoding. Pass the same op that was given to Fill or RefEncode, with 0
// for a reply, or nothing will match.
inline std::vector<Value> Samples(int op, std::string_view sig) {
  std::vector<Value> out;
  for (size_t k = 0; k < sig.size(); ++k) out.push_back(Sample(op, k, sig[k]));
  return out;
}

// Reference bytes of a message (op > 0) or reply (op 0) with the sample
// values, and the offset at which each field ends.
struct Ref {
  B bytes;
  // Offsets count from the start of bytes, opcode included. Field k starts at ends[k - 1], and
  // field 0 starts after the opcode, which is why ForEachCut is given 1 for messages and 0 for
  // replies.
  std::vector<size_t> ends;
};
// Uses the core's Writer for the single values but takes their order and types from the hand
// table, so a record with a field missing, moved or of another type gives different bytes.
// Compared with host output, it also shows whether both writers agree byte for byte.
inline Ref RefEncode(int op, std::string_view sig) {
  w::Writer wr;
  // Opcodes start at 1, which leaves 0 free to mean a reply; replies carry no opcode.
  if (op > 0) wr.Op(static_cast<uint8_t>(op));
  Ref r;
  for (size_t k = 0; k < sig.size(); ++k) {
    Value v = Sample(op, k, sig[k]);
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          // One branch matches each alternative of Value. The others must be discarded at compile
          // time, because the lambda is instantiated for every alternative and a call such as
          // wr.String on an integer need not compile.
          if constexpr (std::is_same_v<T, int64_t>) wr.Int(x);
          if constexpr (std::is_same_v<T, bool>) wr.Bool(x);
          if constexpr (std::is_same_v<T, double>) wr.Float(x);
          if constexpr (std::is_same_v<T, std::string>) wr.String(x);
          if constexpr (std::is_same_v<T, B>) wr.Bytes(x);
          if constexpr (std::is_same_v<T, Strs>) wr.Strings(x);
          if constexpr (std::is_same_v<T, Flts>) wr.Floats(x);
        },
        v);
    // Taken after each write, so the last entry equals the size of the whole message.
    r.ends.push_back(wr.Buf.size());
  }
  r.bytes = wr.Buf;
  return r;
}

// Sets every field of a record to its sample value, checking its name and
// type against the hand table.
struct Fill {
  // Seed for Sample: the opcode for a call, 0 for a reply.
  int op;
  // Held by reference, so the Fields must outlive the visitor. For a host record it must be the
  // result of HostSpelling, since names are compared as they are.
  const Fields& want;
  // Number of fields visited so far. The visitor cannot notice fields that a record lacks, so
  // callers compare k with the signature's length after the visit.
  size_t k = 0;
  template <class T>
  void operator()(const char* name, T& f) {
    // Fatal, so an extra field returns here before names and sig are indexed past their end.
    ASSERT_LT(k, want.sig.size()) << "extra field " << name;
    EXPECT_EQ(name, want.names[k]) << "field " << k;
    EXPECT_EQ(TypeChar<T>(), want.sig[k]) << "field " << name;
    // With a different type std::get would throw; the test keeps a mismatch down to the failure
    // just reported, and the field keeps its old value.
    if (TypeChar<T>() == want.sig[k]) f = std::get<T>(Sample(op, k, want.sig[k]));
    // Advances after a mismatch as well, so that the following fields are still compared with
    // their own entries.
    ++k;
  }
};

// The reading counterpart of Fill: it checks nothing itself, and leaves names and values in visit
// order for the test to compare.
struct Collect {
  std::vector<std::string> names;
  std::vector<Value> values;
  template <class T>
  void operator()(const char* name, const T& f) {
    names.emplace_back(name);
    // Names the alternative explicitly, so a field type that Value does not list fails to compile.
    // Plain conversion could widen an int32_t to int64_t and hide the difference.
    values.emplace_back(std::in_place_type<T>, f);
  }
};

// The halves spell the visiting method differently, Visit in the core and visit in the host, hence
// two functions. The record is const, so the method must be callable on a const record.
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

// Works on its own copy, so the caller keeps the core's names; the types are the same for both
// halves.
inline Fields HostSpelling(Fields f) {
  for (std::string& n : f.names) n = HostName(n);
  return f;
}

// Rows must stay in opcode order without gaps, since a test expects row i to have opcode i + 1. A
// new call also changes the count of 86 in that test, and opcode 87, which another test expects to
// be unknown.
struct CallRow {
  int op;
  const char* name;
  bool waits;
  // Spelled as the core spells them; the host's names are derived with HostSpelling. An empty list
  // means that the host has no record for the call.
  const char* fields;
  // An empty string is not the same as nullptr: the call has a reply, but one without fields.
  // SetStack is such a call; the core then has a reply record and the host has none.
  const char* reply;  // nullptr: no reply
};

// clang-format off
inline const CallRow kCalls[] = {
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
    {86, "UnwatchNetwork", false, "", nullptr},
};
// clang-format on

// Calls an event constructor with the sample values of its parameters,
// evaluated in order, and records the parameters' wire types.
struct EventArgs {
  // Opcode of the event being built, used as the seed for its samples.
  int op;
  // Grows by one letter per argument and is compared with the row's signature, which checks the
  // constructor's parameter list against the hand table.
  std::string types;
  size_t k = 0;
  // Picks the sample by parameter type. View parameters get an owning value, std::string for
  // string_view and a vector for a span, so that the data lives outside this call. A parameter
  // type not listed makes the return type void, which the tuple in Make cannot hold, so it fails
  // to compile.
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
  // Records the letter and moves on to the next field in one step, so types and k stay in line. T
  // and t must belong together, or std::get throws.
  template <class T>
  T get(char t) {
    types += t;
    return std::get<T>(Sample(op, k++, t));
  }
};

// Deduces the parameter types from the constructor and hides them behind one common signature. For
// backGesture, opcode 11, with parameters as its row lists them, types becomes "isf" and the
// arguments are 11001, the text for n = 11002, and 11003.375.
template <class... P>
std::function<B(EventArgs&)> Make(B (*fn)(P...)) {
  // The decltype in the tuple's type is not evaluated, so next runs once per parameter and k does
  // not skip a field.
  return [fn](EventArgs& a) {
    // A braced list evaluates left to right, so field k gets sample k.
    std::tuple<decltype(a.next<P>())...> args{a.next<P>()...};
    // The arguments are passed as lvalues of the named tuple, so the views that fn receives point
    // at strings and vectors that live until it has returned its bytes.
    return std::apply([fn](auto&... v) { return fn(v...); }, args);
  };
}

// As with the calls, row i must have opcode i + 1. A new event changes the count of 63, and opcode
// 64, which is expected to have no name.
struct EventRow {
  int op;
  const char* name;
  bool waits;
  // Compared unchanged with the core's record names. The core has a record only for events of two
  // or more fields; for the rest the test reads the field directly.
  const char* fields;
  // An empty string means that the event waits for a reply without fields, as BackgroundEvent
  // does.
  const char* reply;  // nullptr: the event does not wait
  // std::function lets constructors with different parameters share one table. It takes EventArgs
  // by reference, so the test can read the collected types after the call.
  std::function<B(EventArgs&)> make;
};

namespace E = KivoHost::Event;

// Eleven fields with the signature "siiiiiiffff", shared as the reply of the seven events from
// TextReplaceEvent to TextStateEvent. Changing it changes what is expected of all of them.
inline constexpr const char* kTextState =
    "text:s base:i length:i selStart:i selEnd:i markStart:i markEnd:i x:f y:f width:f height:f";

// clang-format off
inline const EventRow kEvents[] = {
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
    {63, "SchemeHeldEvent", false, "req:i held:b", nullptr, Make(E::schemeHeld)},
};
// clang-format on

}  // namespace catalogue_table
