#!/usr/bin/env python3
"""Writes both halves' catalogue sources from the one table below.

Every call, reply and event of the bridge is listed here once, with its
opcode, its fields in wire order and their wire types, and for an event its
route in the core and its default reply. Generated from it:

- the core's records, event routes and default replies
  (kivo/internal/mobile/wire/catalogue.*) and which events wait (waiting.h);
- the host's records (KivoHost/Wire/Calls.*, Replies.*, Events.*), its
  requirement list (HostCalls.h) and the table of dispatchCall (CallTable.cpp).

So the two halves cannot drift apart, and nothing else lists the calls or
events again. The generated files are committed; `gen.py --check` fails when
they differ from what the table gives.

Wire types: i int, b bool, f float, s string, y bytes, S strings, F floats.
"""

import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def fields(sig):
    """'ID:i Surface:b' -> [('ID', 'i'), ('Surface', 'b')]"""
    out = []
    for part in sig.split():
        name, t = part.split(":")
        assert t in "ibfsySF" and len(t) == 1, part
        out.append((name, t))
    return out


# (opcode, name, waits, fields, reply); the calls 6, 68 to 70 and 81 to 85 are
# performed by the host but never sent by this core; they have records all the same.
CALLS = [
    (1, "AppInfo", True, "", "AppInfoReply"),
    (2, "TimeZone", True, "", "TimeZoneReply"),
    (3, "Theme", True, "", "ThemeReply"),
    (4, "SetAppearance", False, "Source:s", None),
    (5, "Screen", True, "", "ScreenReply"),
    (6, "Log", False, "error:b line:s", None),
    (7, "CreateWindow", True,
     "ID:i Surface:b OwnScene:b Background:i HasBackground:b Schemes:S Scripts:S ScriptFlags:S "
     "UserAgent:s UserAgentSuffix:s Inspectable:b Autoplay:b SwipeNavigation:b PinchZoom:b "
     "Parent:i ViewType:s ViewArgs:s", "CreateWindowReply"),
    (8, "FirstFrame", False, "ID:i", None),
    (9, "PlaceViews", False, "ID:i Places:y", None),
    (10, "ShowWindow", False, "ID:i", None),
    (11, "HideWindow", False, "ID:i", None),
    (12, "CloseWindow", False, "ID:i", None),
    (13, "SetBackground", False, "ID:i Color:i", None),
    (14, "Focus", False, "ID:i", None),
    (15, "SetTitle", False, "ID:i Title:s", None),
    (16, "CreateTabs", False, "ID:i", None),
    (17, "AddTab", False, "ID:i Window:i Title:s Symbol:s Icon:y", None),
    (18, "ShowTabs", False, "ID:i", None),
    (19, "SelectTab", False, "ID:i Index:i", None),
    (20, "SetTabBadge", False, "ID:i Index:i Badge:s", None),
    (21, "CloseTabs", False, "ID:i", None),
    (22, "PushWindow", False, "Parent:i Child:i Title:s Animated:b", None),
    (23, "PopWindow", False, "ID:i Animated:b", None),
    (24, "SetStack", True, "ID:i Titles:S Keys:S", "SetStackReply"),
    (25, "StackShown", False, "ID:i", None),
    (26, "LoadURL", False, "ID:i URL:s", None),
    (27, "LoadHTML", False, "ID:i HTML:s BaseURL:s", None),
    (28, "Reload", False, "ID:i IgnoreCache:b", None),
    (29, "StopLoading", False, "ID:i", None),
    (30, "GoBack", False, "ID:i", None),
    (31, "GoForward", False, "ID:i", None),
    (32, "Eval", False, "ID:i JS:s", None),
    (33, "CallAsync", False, "ID:i Req:i Body:s", None),
    (34, "SetZoom", False, "ID:i Factor:f", None),
    (35, "SetUserAgent", False, "ID:i UserAgent:s", None),
    (36, "SetUserScripts", False, "ID:i Scripts:S ScriptFlags:S", None),
    (37, "CapturePage", False, "ID:i Req:i", None),
    (38, "UserAgent", True, "ID:i", "UserAgentReply"),
    (39, "SchemeRespond", False, "Req:i Status:i Header:S", None),
    (40, "SchemeData", False, "Req:i Data:y", None),
    (41, "SchemeFinish", False, "Req:i", None),
    (42, "SchemeFail", False, "Req:i Message:s", None),
    (43, "MessageBox", False,
     "Req:i Type:s Title:s Message:s Detail:s Buttons:S DefaultID:i CancelID:i", None),
    (44, "OpenFiles", False, "Req:i Multiple:b Directories:b Extensions:S", None),
    (45, "ShareFile", False, "Path:s", None),
    (46, "ClipboardText", True, "", "ClipboardTextReply"),
    (47, "SetClipboardText", False, "Text:s", None),
    (48, "OpenURL", True, "URL:s", "OpenURLReply"),
    (49, "SecretGet", True, "Service:s Account:s", "SecretGetReply"),
    (50, "SecretSet", True, "Service:s Account:s Value:y", "SecretSetReply"),
    (51, "SecretDelete", True, "Service:s Account:s", "SecretDeleteReply"),
    (52, "Notify", False,
     "Req:i NotificationID:s Title:s Subtitle:s Body:s Group:s Silent:b", None),
    (53, "RemoveNotification", False, "NotificationID:s", None),
    (54, "RemoveAllNotifications", False, "", None),
    (55, "KeepAwake", False, "On:b", None),
    (56, "NetworkStatus", True, "", "NetworkStatusReply"),
    (57, "WatchNetwork", False, "", None),
    (58, "Battery", True, "", "BatteryReply"),
    (59, "SetSystemBars", False, "Style:s Hidden:b", None),
    (60, "SetOrientations", False, "Mask:i", None),
    (61, "Share", False, "Req:i Text:s URL:s Paths:S X:f Y:f", None),
    (62, "SaveFile", False, "Req:i Path:s Name:s", None),
    (63, "ClipboardImage", True, "", "ClipboardImageReply"),
    (64, "SetClipboardImage", False, "PNG:y", None),
    (65, "PopupMenu", False, "ID:i Req:i X:f Y:f Items:y", None),
    (66, "SetBarItems", False, "ID:i Titles:S Symbols:S Icons:S", None),
    (67, "PluginCall", False, "Req:i Plugin:s Method:s Args:s", None),
    (68, "AudioOpen", True, "rate:i ahead:i", "AudioOpenReply"),
    (69, "AudioWrite", True, "samples:y", "AudioWriteReply"),
    (70, "AudioClose", True, "", "AudioCloseReply"),
    (71, "Haptic", False, "Kind:s", None),
    (72, "RequestFrame", False, "ID:i", None),
    (73, "SetTextInput", False,
     "ID:i Active:b Show:i Serial:i X:f Y:f Width:f Height:f Document:b Multiline:b Secure:b "
     "Keyboard:s ReturnKey:s Capitalize:s Autocorrect:s Autofill:s Text:s Base:i Length:i "
     "SelStart:i SelEnd:i MarkStart:i MarkEnd:i", None),
    (74, "SetCursor", False, "ID:i Cursor:s", None),
    (75, "AccessibilityChanged", False, "ID:i Focus:i", None),
    (76, "Announce", False, "Text:s", None),
    (77, "ShowMenu", False, "ID:i X:f Y:f Actions:S", None),
    (78, "SetBackAvailable", False, "ID:i On:b", None),
    (79, "ShowMagnifier", False, "ID:i X:f Y:f", None),
    (80, "HideMagnifier", False, "ID:i", None),
    (81, "TextMetrics", True, "family:s size:f weight:i italic:b", "TextMetricsReply"),
    (82, "MeasureText", True, "family:s size:f weight:i italic:b noKern:b texts:S",
     "MeasureTextReply"),
    (83, "TextAdvances", True,
     "family:s size:f weight:i italic:b noKern:b text:s rtl:b", "TextAdvancesReply"),
    (84, "DrawText", True,
     "family:s size:f weight:i italic:b text:s scale:f dx:f", "DrawTextReply"),
    (85, "RegisterFont", True, "data:y family:s", "RegisterFontReply"),
    (86, "UnwatchNetwork", False, "", None),
]

# Calls written by hand on the core side (the one direct call at start).
NO_CORE_RECORD = {"TimeZone"}

REPLIES = {
    "AppInfoReply":
        "Name:s Version:s Identifier:s FilesDir:s CacheDir:s TempDir:s DocumentsDir:s "
        "ResourcesDir:s Languages:S RegionLocale:s FirstWeekday:i HourCycle:i System:s "
        "SystemVersion:s Model:s Restoring:b Background:b",
    "TimeZoneReply": "id:s",
    "ThemeReply":
        "Dark:b Accent:i ReduceMotion:b ReduceTransparency:b IncreaseContrast:b TextScale:f",
    "ScreenReply": "Width:f Height:f Scale:f",
    "CreateWindowReply": "Error:s Layer:i",
    "SetStackReply": "",
    "UserAgentReply": "UserAgent:s",
    "ClipboardTextReply": "Text:s OK:b",
    "OpenURLReply": "OK:b",
    "SecretGetReply": "Value:y Found:b Error:s",
    "SecretSetReply": "Error:s",
    "SecretDeleteReply": "Error:s",
    "NetworkStatusReply": "Online:b Metered:b",
    "BatteryReply": "Level:f Charging:b LowPower:b",
    "ClipboardImageReply": "PNG:y",
    "AudioOpenReply": "error:s",
    "AudioWriteReply": "error:s",
    "AudioCloseReply": "",
    "TextMetricsReply":
        "ascent:f descent:f xHeight:f underlinePosition:f underlineThickness:f strikePosition:f",
    "MeasureTextReply": "widths:F",
    "TextAdvancesReply": "advances:F",
    "DrawTextReply": "left:i top:i width:i height:i color:b pixels:y",
    "RegisterFontReply": "family:s error:s",
}

# (opcode, name, waits, fields, reply, route, default reply).
#
# The route says where the core sends the event:
#   app      the application itself (its handler, its own state)
#   window   the window named by the first field (surfaces belong to their window)
#   tabs     the tab bar named by the first field
#   request  the pending request named by the first field (a result event)
#   front    the front-most shown window (the event names none)
#   scheme   the private-scheme request in flight named by the first field
# The default reply is what a waiting event gets when nobody answers it (an
# unknown window): "" for zero, false and empty fields, or "field:value" pairs
# for fields that differ; None for an event that does not wait.
# Each route and its name in the core (EventRoute).
ROUTES = {"app": "App", "window": "Window", "tabs": "Tabs", "request": "Request",
          "front": "FrontWindow", "scheme": "Scheme"}

EVENTS = [
    (1, "ReadyEvent", False, "", None, "app", None),
    (2, "ActiveEvent", False, "active:b", None, "app", None),
    (3, "BackgroundEvent", True, "background:b", "BackgroundReply", "app", ""),
    (4, "ThemeChangedEvent", False, "", None, "app", None),
    (5, "LocaleChangedEvent", False, "", None, "app", None),
    (6, "TimeZoneChangedEvent", False, "id:s", None, "app", None),
    (7, "OpenURLsEvent", False, "urls:S", None, "app", None),
    (8, "MemoryWarningEvent", False, "", None, "app", None),
    (9, "TerminatingEvent", True, "", "TerminatingReply", "app", ""),
    (10, "ResizedEvent", False,
     "id:i width:f height:f scale:f safeTop:f safeLeft:f safeBottom:f safeRight:f keyboard:f",
     None, "window", None),
    (11, "BackGestureEvent", False, "id:i phase:s progress:f", None, "window", None),
    (12, "StatusBarTappedEvent", False, "", None, "front", None),
    (13, "ViewPressedEvent", False, "id:i x:f y:f", None, "window", None),
    (14, "PluginResultEvent", False, "req:i result:s error:s code:s", None, "request", None),
    (15, "PluginEventEvent", False, "plugin:s name:s data:s", None, "app", None),
    (16, "NetworkChangedEvent", False, "online:b metered:b", None, "app", None),
    (17, "ShareResultEvent", False, "req:i error:s", None, "request", None),
    (18, "MenuPickedEvent", False, "req:i item:i", None, "request", None),
    (19, "BarItemClickedEvent", False, "id:i index:i", None, "window", None),
    (20, "TabSelectedEvent", False, "id:i index:i", None, "tabs", None),
    (21, "StackPoppedEvent", False, "id:i depth:i", None, "window", None),
    (22, "PoppedEvent", False, "id:i", None, "window", None),
    (23, "BackPressedEvent", True, "id:i", "BackPressedReply", "window", ""),
    (24, "MessageEvent", False, "id:i text:s", None, "window", None),
    (25, "WillNavigateEvent", True,
     "id:i url:s mainFrame:b userInitiated:b unasked:b reload:b", "WillNavigateReply", "window",
     "allow:true"),
    (26, "NewWindowEvent", True, "id:i url:s userInitiated:b", "NewWindowReply", "window", ""),
    (27, "PageStateEvent", False,
     "id:i url:s title:s loading:b canGoBack:b canGoForward:b", None, "window", None),
    (28, "NavigationStartedEvent", False, "id:i url:s", None, "window", None),
    (29, "NavigationCommittedEvent", False, "id:i url:s", None, "window", None),
    (30, "LoadFinishedEvent", False, "id:i", None, "window", None),
    (31, "LoadFailedEvent", False, "id:i url:s code:i description:s", None, "window", None),
    (32, "ClosedByPageEvent", False, "id:i", None, "window", None),
    (33, "WindowFrontEvent", False, "id:i", None, "window", None),
    (34, "ProcessGoneEvent", False, "id:i reason:s", None, "window", None),
    (35, "PermissionRequestedEvent", True, "id:i kinds:S origin:s",
     "PermissionRequestedReply", "window", ""),
    (36, "SchemeRequestEvent", False,
     "id:i req:i method:s url:s header:S body:y hasBody:b", None, "window", None),
    (37, "SchemeCancelEvent", False, "req:i", None, "scheme", None),
    (38, "AsyncResultEvent", False, "req:i result:s error:s", None, "request", None),
    (39, "CapturedEvent", False, "req:i png:y error:s", None, "request", None),
    (40, "MessageBoxResultEvent", False, "req:i response:i", None, "request", None),
    (41, "FilesResultEvent", False, "req:i paths:S error:s", None, "request", None),
    (42, "NotifyDoneEvent", False, "req:i error:s", None, "request", None),
    (43, "NotificationClickedEvent", False, "notificationID:s", None, "app", None),
    (44, "FrameEvent", False, "id:i", None, "window", None),
    (45, "SurfaceChangedEvent", False,
     "id:i handle:i width:f height:f scale:f refresh:f", None, "window", None),
    (46, "SurfaceDestroyedEvent", True, "id:i", "SurfaceDestroyedReply", "window", ""),
    (47, "TouchEvent", False,
     "id:i pointer:i phase:s kind:s x:f y:f pressure:f buttons:i time:f", None, "window", None),
    (48, "ScrollEvent", False, "id:i x:f y:f dx:f dy:f precise:b phase:s", None, "window", None),
    (49, "KeyEvent", True, "id:i down:b key:s text:s mods:i repeated:b", "KeyReply", "window", ""),
    (50, "TextReplaceEvent", True, "id:i hasRange:b start:i end:i text:s", "TextStateReply", "window", ""),
    (51, "TextMarkEvent", True,
     "id:i hasRange:b start:i end:i text:s selStart:i selEnd:i", "TextStateReply", "window", ""),
    (52, "TextUnmarkEvent", True, "id:i", "TextStateReply", "window", ""),
    (53, "TextDeleteEvent", True, "id:i before:i after:i", "TextStateReply", "window", ""),
    (54, "TextSelectEvent", True, "id:i start:i end:i", "TextStateReply", "window", ""),
    (55, "TextCommandEvent", True, "id:i command:s", "TextStateReply", "window", ""),
    (56, "TextStateEvent", True, "id:i", "TextStateReply", "window", ""),
    (57, "TextRangeEvent", True, "id:i start:i end:i", "TextRangeReply", "window", ""),
    (58, "TextBoundsEvent", True, "id:i start:i end:i", "TextBoundsReply", "window", ""),
    (59, "TextIndexAtEvent", True, "id:i x:f y:f", "TextIndexAtReply", "window", ""),
    (60, "TextInputEndedEvent", False, "id:i", None, "window", None),
    (61, "AccessibilityTreeEvent", True, "id:i", "AccessibilityTreeReply", "window", ""),
    (62, "AccessibilityActionEvent", True, "id:i node:i action:s", "AccessibilityActionReply", "window", ""),
    (63, "SchemeHeldEvent", False, "req:i held:b", None, "scheme", None),
]

EVENT_REPLIES = {
    "BackgroundReply": "",
    "TerminatingReply": "",
    "SurfaceDestroyedReply": "",
    "BackPressedReply": "handled:b",
    "NewWindowReply": "handled:b",
    "KeyReply": "handled:b",
    "AccessibilityActionReply": "handled:b",
    "WillNavigateReply": "allow:b",
    "PermissionRequestedReply": "allow:b",
    "TextStateReply":
        "text:s base:i length:i selStart:i selEnd:i markStart:i markEnd:i x:f y:f width:f height:f",
    "TextRangeReply": "text:s start:i end:i",
    "TextBoundsReply": "ok:b x:f y:f width:f height:f end:i",
    "TextIndexAtReply": "ok:b index:i",
    "AccessibilityTreeReply": "nodes:y",
}

# Host records of the six text events, which carry no fields of their own: the
# core answers those events with a whole TextStateReply.
HOST_EMPTY_TEXT_REPLIES = ["TextReplaceReply", "TextMarkReply", "TextUnmarkReply",
                           "TextDeleteReply", "TextSelectReply", "TextCommandReply"]

HEADER = ("// Generated by tools/catalogue/gen.py from its one table of the catalogue.\n"
          "// Do not edit: change the table and run the generator.\n"
          "// clang-format off\n")

CORE_TYPE = {"i": "int64_t", "b": "bool", "f": "double", "s": "std::string", "y": "ByteVec",
             "S": "std::vector<std::string>", "F": "std::vector<double>"}
CORE_INIT = {"i": " = 0", "b": " = false", "f": " = 0"}
CORE_WRITE = {"i": "Int", "b": "Bool", "f": "Float", "s": "String", "y": "Bytes",
              "S": "Strings", "F": "Floats"}
HOST_TYPE = {"i": "int64_t", "b": "bool", "f": "double", "s": "std::string", "y": "Bytes",
             "S": "std::vector<std::string>", "F": "std::vector<double>"}
HOST_PARAM = {"i": "int64_t", "b": "bool", "f": "double", "s": "std::string_view",
              "y": "std::span<const uint8_t>", "S": "std::span<const std::string>",
              "F": "std::span<const double>"}
HOST_IO = {"i": "int64", "b": "boolean", "f": "float64", "s": "string", "y": "bytes",
           "S": "strings", "F": "floats"}


def lower_camel(name):
    """The host's field names: the first word in lower case (ID -> id,
    BaseURL -> baseURL, NotificationID -> notificationID)."""
    if name[0].islower():
        return name
    i = 0
    while i < len(name) and name[i].isupper():
        i += 1
    if i == len(name):
        return name.lower()
    if i == 1:
        return name[0].lower() + name[1:]
    return name[:i - 1].lower() + name[i - 1:]


def event_fn(name):
    assert name.endswith("Event")
    return lower_camel(name[:-len("Event")])


def visit_methods(fs, names, indent="  ", visit="Visit"):
    if not fs:
        return [f"{indent}template <class V> void {visit}(V&&) const {{}}"]
    # The field list is written once, for the const and the mutable record
    # alike; each half reports its own field names (the host's are lower camel).
    each = f"{visit}Fields"
    out = [f"{indent}template <class V> void {visit}(V&& v) {{ {each}(*this, v); }}",
           f"{indent}template <class V> void {visit}(V&& v) const {{ {each}(*this, v); }}",
           f"{indent}template <class S, class V> static void {each}(S& s, V& v) {{"]
    for cn in names:
        out.append(f'{indent}  v("{cn}", s.{cn});')
    out.append(f"{indent}}}")
    return out


def core_fields(fs):
    return [f"  {CORE_TYPE[t]} {n}{CORE_INIT.get(t, '')};" for n, t in fs]


def host_fields(fs):
    return [f"  {HOST_TYPE[t]} {lower_camel(n)}{CORE_INIT.get(t, '')};" for n, t in fs]


def name_switch(fn, table):
    out = [f"std::string_view {fn}(uint64_t op) {{", "  switch (op) {"]
    for op, name, *_ in table:
        out.append(f'    case {op}: return "{name}";')
    out += ["    default: return {};", "  }", "}"]
    return out


# ---------------------------------------------------------------- core side

def core_header():
    L = [HEADER, "// Every call, reply and event record of the catalogue, the core's side.",
         "//", "// Calls encode themselves (opcode byte, then the fields); replies and events",
         "// decode their fields from a Reader (an event's opcode has already been read).",
         "// A truncated message decodes to its complete fields and zero values after",
         "// them, because the Reader yields zeros once it has failed.",
         "//", "// Visit(v) calls v(name, field) for every field in wire order, for logs",
         "// and for tests that go through the whole catalogue.",
         "#pragma once", "",
         "#include <cstdint>", "#include <string>", "#include <string_view>", "#include <vector>",
         "", '#include "kivo/internal/mobile/wire/codec.h"',
         '#include "kivo/internal/mobile/wire/message.h"', "",
         "namespace kivo::mobile::wire {", ""]
    L.append("enum class CallOp : uint8_t {")
    for op, name, *_ in CALLS:
        L.append(f"  {name} = {op},")
    L += ["};", "", "enum class EventOp : uint8_t {"]
    for op, name, *_ in EVENTS:
        L.append(f"  {name[:-5]} = {op},")
    L += ["};", "",
          "// The record names for logs; empty for an opcode outside the catalogue.",
          "std::string_view CallName(uint64_t op);",
          "std::string_view EventName(uint64_t op);", "",
          "// ---- calls (core to host)", ""]
    for op, name, waits, sig, _ in CALLS:
        if name in NO_CORE_RECORD:
            L += [f"// {name} (opcode {op}) has no record: it is the single byte {op:02X},",
                  "// sent once at start outside the queue.", ""]
            continue
        fs = fields(sig)
        L.append(f"struct {name} final : Message {{")
        L.append(f"  static constexpr uint8_t Opcode = {op};")
        L += core_fields(fs)
        L.append("  void Encode(Writer& w) const override;")
        L.append(f"  bool Wait() const override {{ return {'true' if waits else 'false'}; }}")
        L += visit_methods(fs, [n for n, _ in fs])
        L += ["};", ""]
    L += ["// ---- replies to calls (host to core)", ""]
    for name, sig in REPLIES.items():
        fs = fields(sig)
        L.append(f"struct {name} {{")
        L += core_fields(fs)
        L.append("  void Decode(Reader& r);")
        L += visit_methods(fs, [n for n, _ in fs])
        L += ["};", ""]
    L += ["// ---- events (host to core); events of at most one field have no record:",
          "// their one field is read directly.", ""]
    for op, name, waits, sig, *_ in EVENTS:
        fs = fields(sig)
        if len(fs) <= 1:
            continue
        L.append(f"struct {name} {{")
        L.append(f"  static constexpr uint8_t Opcode = {op};")
        L += core_fields(fs)
        L.append("  void Decode(Reader& r);")
        L += visit_methods(fs, [n for n, _ in fs])
        L += ["};", ""]
    L += ["// ---- replies to waiting events (core to host)", ""]
    for name in EVENT_REPLIES:
        fs = fields(EVENT_REPLIES[name])
        L.append(f"struct {name} {{")
        L += core_fields(fs)
        L.append("  void Encode(Writer& w) const;")
        L += visit_methods(fs, [n for n, _ in fs])
        L += ["};", ""]

    L += ["// Calls f with a default record of the call `op`; false when the core has no",
          "// record for it.",
          "template <class F>", "bool WithCall(uint64_t op, F&& f) {", "  switch (op) {"]
    for op, name, *_ in CALLS:
        if name in NO_CORE_RECORD:
            continue
        L.append(f"    case {op}: {{ {name} m; f(m); return true; }}")
    L += ["    default: return false;", "  }", "}", ""]
    L += ["// Calls f with a default reply record of the call `op`; false when it has no",
          "// reply.",
          "template <class F>", "bool WithCallReply(uint64_t op, F&& f) {", "  switch (op) {"]
    for op, name, waits, sig, reply in CALLS:
        if reply:
            L.append(f"    case {op}: {{ {reply} m; f(m); return true; }}")
    L += ["    default: return false;", "  }", "}", ""]
    L += ["// Calls f with a default record of the event `op`; false when the event has",
          "// no record.",
          "template <class F>", "bool WithEvent(uint64_t op, F&& f) {", "  switch (op) {"]
    for op, name, waits, sig, reply, *_ in EVENTS:
        if len(fields(sig)) > 1:
            L.append(f"    case {op}: {{ {name} m; f(m); return true; }}")
    L += ["    default: return false;", "  }", "}", ""]
    L += ["// Calls f with a default reply record of the waiting event `op`; false for an",
          "// event that does not wait.",
          "template <class F>", "bool WithEventReply(uint64_t op, F&& f) {", "  switch (op) {"]
    for op, name, waits, sig, reply, *_ in EVENTS:
        if reply:
            L.append(f"    case {op}: {{ {reply} m; f(m); return true; }}")
    L += ["    default: return false;", "  }", "}", ""]
    L += ["// Where the core sends an event (see the table's route column).",
          "enum class EventRoute : uint8_t {",
          "  None,         // outside the catalogue",
          "  App,          // the application itself",
          "  Window,       // the window named by the first field",
          "  Tabs,         // the tab bar named by the first field",
          "  Request,      // the pending request named by the first field",
          "  FrontWindow,  // the front-most shown window",
          "  Scheme,       // the private-scheme request named by the first field",
          "};", "",
          "constexpr EventRoute RouteOf(uint64_t op) {", "  switch (op) {"]
    for route in ROUTES:
        ops = [op for op, _, _, _, _, r, _ in EVENTS if r == route]
        L += [f"    case {op}:" for op in ops]
        L.append(f"      return EventRoute::{ROUTES[route]};")
    L += ["    default:", "      return EventRoute::None;", "  }", "}", "",
          "// The reply a waiting event gets when nobody answers it (an unknown window);",
          "// empty for an event that does not wait.",
          "ByteVec DefaultEventReply(uint64_t op);", "",
          "}  // namespace kivo::mobile::wire", ""]
    return "\n".join(L)


def core_source():
    L = [HEADER, '#include "kivo/internal/mobile/wire/catalogue.h"', "",
         "namespace kivo::mobile::wire {", ""]
    L += name_switch("CallName", CALLS) + [""]
    L += name_switch("EventName", EVENTS) + [""]
    for op, name, waits, sig, _ in CALLS:
        if name in NO_CORE_RECORD:
            continue
        fs = fields(sig)
        L.append(f"void {name}::Encode(Writer& w) const {{")
        L.append(f"  w.Op(Opcode);")
        for n, t in fs:
            L.append(f"  w.{CORE_WRITE[t]}({n});")
        L += ["}", ""]

    def decoder(name, fs):
        if not fs:
            return [f"void {name}::Decode(Reader&) {{}}", ""]
        out = [f"void {name}::Decode(Reader& r) {{"]
        for n, t in fs:
            out.append(f"  {n} = r.{CORE_WRITE[t]}();")
        return out + ["}", ""]

    for name, sig in REPLIES.items():
        L += decoder(name, fields(sig))
    for op, name, waits, sig, *_ in EVENTS:
        fs = fields(sig)
        if len(fs) > 1:
            L += decoder(name, fs)
    for name in EVENT_REPLIES:
        fs = fields(EVENT_REPLIES[name])
        if not fs:
            L += [f"void {name}::Encode(Writer&) const {{}}", ""]
            continue
        L.append(f"void {name}::Encode(Writer& w) const {{")
        for n, t in fs:
            L.append(f"  w.{CORE_WRITE[t]}({n});")
        L += ["}", ""]
    L += ["ByteVec DefaultEventReply(uint64_t op) {", "  Writer w;", "  switch (op) {"]
    for op, name, waits, sig, reply, route, default in EVENTS:
        if not reply:
            continue
        sets = default_values(reply, default)
        if not sets:
            L.append(f"    case {op}: {reply}{{}}.Encode(w); break;")
            continue
        L.append(f"    case {op}: {{")
        L.append(f"      {reply} m;")
        L += [f"      m.{n} = {v};" for n, v in sets]
        L += ["      m.Encode(w);", "      break;", "    }"]
    L += ["    default: break;", "  }", "  return std::move(w.Buf);", "}", "",
          "}  // namespace kivo::mobile::wire", ""]
    return "\n".join(L)


def default_values(reply, default):
    """'allow:true' -> [('allow', 'true')], checked against the reply's fields."""
    types = dict(fields(EVENT_REPLIES[reply]))
    out = []
    for part in (default or "").split():
        n, v = part.split(":")
        assert n in types, (reply, part)
        assert (types[n] == "b" and v in ("true", "false")) or \
            (types[n] in "if" and v.lstrip("-").replace(".", "", 1).isdigit()), (reply, part)
        out.append((n, v))
    return out


# ---------------------------------------------------------------- host side

def host_calls_header():
    L = [HEADER, "// The host's records of the calls that the core sends, decoded leniently",
         "// from a WireReader: a truncated call decodes to its complete fields and",
         "// zero or empty values after them. Calls without fields have no record.",
         "// visit(v) calls v(name, field) for every field in wire order.",
         "#pragma once", "", "#include <cstdint>", "#include <string>",
         "#include <string_view>", "#include <vector>", "",
         '#include "KivoHost/Wire/WireCodec.h"', "", "namespace KivoHost {", "",
         "enum class CallOp : uint8_t {"]
    for op, name, *_ in CALLS:
        L.append(f"  {name} = {op},")
    L += ["};", "",
          "// The call's name for logs; empty for an opcode outside the catalogue.",
          "std::string_view callName(uint64_t op);", ""]
    for op, name, waits, sig, _ in CALLS:
        fs = fields(sig)
        if not fs:
            continue
        L.append(f"struct {name}Call {{")
        L.append(f"  static constexpr uint8_t opcode = {op};")
        L += host_fields(fs)
        L.append(f"  static {name}Call decode(WireReader& r);")
        L += visit_methods(fs, [lower_camel(n) for n, _ in fs], visit="visit")
        L += ["};", ""]
    L += ["// Decodes the fields of the call `op` (the reader is past the opcode) and",
          "// calls f with the record; false for a call without fields or an unknown",
          "// opcode, which leaves the reader untouched.",
          "template <class F>", "bool decodeCall(uint64_t op, WireReader& r, F&& f) {",
          "  switch (op) {"]
    for op, name, waits, sig, _ in CALLS:
        if fields(sig):
            L.append(f"    case {op}: {{ auto c = {name}Call::decode(r); f(c); return true; }}")
    L += ["    default: return false;", "  }", "}", "", "}  // namespace KivoHost", ""]
    return "\n".join(L)


def host_calls_source():
    L = [HEADER, '#include "KivoHost/Wire/Calls.h"', "", "namespace KivoHost {", ""]
    L += name_switch("callName", CALLS) + [""]
    for op, name, waits, sig, _ in CALLS:
        fs = fields(sig)
        if not fs:
            continue
        L.append(f"{name}Call {name}Call::decode(WireReader& r) {{")
        L.append(f"  {name}Call c;")
        for n, t in fs:
            L.append(f"  c.{lower_camel(n)} = r.{HOST_IO[t]}();")
        L += ["  return c;", "}", ""]
    L += ["}  // namespace KivoHost", ""]
    return "\n".join(L)


def requirement(name, sig, reply):
    """(requirement name, reply type or None, call record or None) of a call."""
    ret = reply if reply and fields(REPLIES[reply]) else None
    return lower_camel(name), ret, (f"{name}Call" if fields(sig) else None)


def host_requirements_header():
    L = [HEADER, "// The host's side of the call catalogue: one requirement per call, in",
         "// opcode order. A requirement takes the call's record when the call has",
         "// fields and returns the reply record when the call has a reply with fields;",
         "// a waiting call whose reply has no fields returns nothing and dispatchCall",
         "// answers it with an empty reply. Host implements them all, tests implement",
         "// them to watch the dispatch.",
         "#pragma once", "",
         '#include "KivoHost/Wire/Calls.h"', '#include "KivoHost/Wire/Replies.h"', "",
         "// Every requirement in opcode order, for code that declares or implements",
         "// them all alike: TAKES(requirement, Reply, Call) for a call with fields,",
         "// NONE(requirement, Reply) for one without; Reply is void when the",
         "// requirement returns nothing.",
         "#define KIVOHOST_EACH_REQUIREMENT(TAKES, NONE) \\"]
    rows = []
    for op, name, waits, sig, reply in CALLS:
        req, ret, rec = requirement(name, sig, reply)
        # Qualified, so that the list serves outside the namespace too.
        ret = f"KivoHost::{ret}" if ret else "void"
        rows.append(f"  TAKES({req}, {ret}, KivoHost::{rec})" if rec else f"  NONE({req}, {ret})")
    L += [r + " \\" for r in rows[:-1]] + [rows[-1]]
    L += ["",
          "#define KIVOHOST_OVERRIDE_TAKES_(name, R, C) R name(const C&) override;",
          "#define KIVOHOST_OVERRIDE_NONE_(name, R) R name() override;",
          "// The declarations of a class that implements every requirement.",
          "#define KIVOHOST_REQUIREMENT_OVERRIDES \\",
          "  KIVOHOST_EACH_REQUIREMENT(KIVOHOST_OVERRIDE_TAKES_, KIVOHOST_OVERRIDE_NONE_)", "",
          "namespace KivoHost {", "", "class HostCalls {", " public:",
          "  virtual ~HostCalls() = default;", ""]
    for op, name, waits, sig, reply in CALLS:
        req, ret, rec = requirement(name, sig, reply)
        param = f"const {rec}&" if rec else ""
        L.append(f"  virtual {ret or 'void'} {req}({param}) = 0;  // {op}")
    L += ["};", "", "}  // namespace KivoHost", ""]
    return "\n".join(L)


def host_dispatch_source():
    L = [HEADER, "// The table half of dispatchCall: one case per call of the catalogue.",
         '#include "KivoHost/Wire/Dispatch.h"', "", "namespace KivoHost {", "",
         "std::optional<Bytes> performCall(HostCalls& host, uint64_t op, WireReader& r) {",
         "  switch (op) {"]
    for op, name, waits, sig, reply in CALLS:
        req, ret, rec = requirement(name, sig, reply)
        arg = f"{rec}::decode(r)" if rec else ""
        call = f"host.{req}({arg})"
        L.append(f"    case {op}:")
        if ret:
            L.append(f"      return {call}.encoded();")
        elif waits:
            L += [f"      {call};", "      return Bytes{};  // an empty reply, not an absent one"]
        else:
            L += [f"      {call};", "      return std::nullopt;"]
    L += ["    default:", "      return std::nullopt;", "  }", "}", "",
          "}  // namespace KivoHost", ""]
    return "\n".join(L)


def host_replies_header():
    L = [HEADER, "// The host's reply records: replies to calls, which the host encodes, and",
         "// replies to waiting events, which it decodes from the core's answer.",
         "//", "// An event reply may be absent (no core to answer) or empty (the core",
         "// answered with no bytes, which reads as false, zero and empty fields); the",
         "// optional decode keeps the two apart and the sending code decides what",
         "// absent means. Calls' replies without fields have no record.",
         "#pragma once", "", "#include <cstdint>", "#include <optional>",
         "#include <string>", "#include <vector>", "",
         '#include "KivoHost/Wire/WireCodec.h"', "", "namespace KivoHost {", "",
         "// ---- replies to calls (host to core)", ""]
    for name, sig in REPLIES.items():
        fs = fields(sig)
        if not fs:
            continue
        L.append(f"struct {name} {{")
        L += host_fields(fs)
        L.append("  void encode(WireWriter& w) const;")
        L.append("  Bytes encoded() const;")
        L += visit_methods(fs, [lower_camel(n) for n, _ in fs], visit="visit")
        L += ["};", ""]
    L += ["// ---- replies to waiting events (core to host)", ""]
    names = list(EVENT_REPLIES.keys())
    for name in names:
        fs = fields(EVENT_REPLIES[name])
        L.append(f"struct {name} {{")
        L += host_fields(fs)
        L.append(f"  static {name} decode(WireReader& r);")
        L.append("  // nullopt when the reply is absent.")
        L.append(f"  static std::optional<{name}> decode(const std::optional<Bytes>& reply);")
        L += visit_methods(fs, [lower_camel(n) for n, _ in fs], visit="visit")
        L += ["};", ""]
    L += ["// The text events that change the text state have records of their own, without",
          "// fields: the core answers each of them with a whole TextStateReply, which is",
          "// what the host decodes to refresh its copy of the state."]
    for name in HOST_EMPTY_TEXT_REPLIES:
        L.append(f"struct {name} {{}};")
    L += ["", "// Calls f with a default reply record of the call `op`; false when the call",
          "// has no reply or its reply has no fields.",
          "template <class F>", "bool withCallReply(uint64_t op, F&& f) {", "  switch (op) {"]
    for op, name, waits, sig, reply in CALLS:
        if reply and fields(REPLIES[reply]):
            L.append(f"    case {op}: {{ {reply} m; f(m); return true; }}")
    L += ["    default: return false;", "  }", "}", ""]
    L += ["// Decodes the reply to the waiting event `op` from the core's answer and calls",
          "// f with it (or with nullopt when the answer is absent); false for an event",
          "// that does not wait.",
          "template <class F>",
          "bool decodeEventReply(uint64_t op, const std::optional<Bytes>& reply, F&& f) {",
          "  switch (op) {"]
    for op, name, waits, sig, reply, *_ in EVENTS:
        if reply:
            L.append(f"    case {op}: f({reply}::decode(reply)); return true;")
    L += ["    default: return false;", "  }", "}", "", "}  // namespace KivoHost", ""]
    return "\n".join(L)


def host_replies_source():
    L = [HEADER, '#include "KivoHost/Wire/Replies.h"', "", "namespace KivoHost {", ""]
    for name, sig in REPLIES.items():
        fs = fields(sig)
        if not fs:
            continue
        L.append(f"void {name}::encode(WireWriter& w) const {{")
        for n, t in fs:
            L.append(f"  w.{HOST_IO[t]}({lower_camel(n)});")
        L += ["}", ""]
        L += [f"Bytes {name}::encoded() const {{", "  WireWriter w;", "  encode(w);",
              "  return std::move(w.buf);", "}", ""]
    for name, sig in EVENT_REPLIES.items():
        fs = fields(sig)
        if fs:
            L.append(f"{name} {name}::decode(WireReader& r) {{")
            L.append(f"  {name} m;")
            for n, t in fs:
                L.append(f"  m.{lower_camel(n)} = r.{HOST_IO[t]}();")
            L += ["  return m;", "}", ""]
        else:
            L += [f"{name} {name}::decode(WireReader&) {{ return {{}}; }}", ""]
        L += [f"std::optional<{name}> {name}::decode(const std::optional<Bytes>& reply) {{",
              "  if (!reply) return std::nullopt;", "  WireReader r(*reply);",
              "  return decode(r);", "}", ""]
    L += ["}  // namespace KivoHost", ""]
    return "\n".join(L)


def host_events_header():
    L = [HEADER, "// The host's constructors of the events it sends to the core: one function",
         "// per event, taking the fields in wire order and returning the encoded bytes.",
         "#pragma once", "", "#include <cstdint>", "#include <span>", "#include <string>",
         "#include <string_view>", "", '#include "KivoHost/Wire/WireCodec.h"', "",
         "namespace KivoHost {", "", "enum class EventOp : uint8_t {"]
    for op, name, *_ in EVENTS:
        L.append(f"  {name[:-5]} = {op},")
    L += ["};", "",
          "// The event's name for logs; empty for an opcode outside the catalogue.",
          "std::string_view eventName(uint64_t op);", "",
          "namespace Event {", ""]
    for op, name, waits, sig, reply, *_ in EVENTS:
        fs = fields(sig)
        params = ", ".join(f"{HOST_PARAM[t]} {n}" for n, t in fs)
        note = f"  // waits for {reply}" if waits else ""
        L.append(f"Bytes {event_fn(name)}({params});{note}")
    L += ["", "}  // namespace Event", "", "}  // namespace KivoHost", ""]
    return "\n".join(L)


def host_events_source():
    L = [HEADER, '#include "KivoHost/Wire/Events.h"', "", "namespace KivoHost {", ""]
    L += name_switch("eventName", EVENTS) + ["", "namespace Event {", ""]
    for op, name, waits, sig, reply, *_ in EVENTS:
        fs = fields(sig)
        params = ", ".join(f"{HOST_PARAM[t]} {n}" for n, t in fs)
        L.append(f"Bytes {event_fn(name)}({params}) {{")
        L.append("  WireWriter w;")
        L.append(f"  w.op({op});")
        for n, t in fs:
            L.append(f"  w.{HOST_IO[t]}({n});")
        L += ["  return std::move(w.buf);", "}", ""]
    L += ["}  // namespace Event", "", "}  // namespace KivoHost", ""]
    return "\n".join(L)


def waiting_header():
    waits = [op for op, _, w, *_ in EVENTS if w]
    L = [HEADER, "// Which events make the host wait for the core's reply.",
         "//", "// The event intake (which blocks the sender until the reply exists) and the",
         "// dispatch table (which writes the reply) must agree on this, so both read it",
         "// from the catalogue's one table.",
         "#pragma once", "", "#include <cstdint>", "", "namespace kivo::mobile {", "",
         "constexpr bool EventWaits(uint64_t op) {", "  switch (op) {"]
    L += [f"    case {op}:" for op in waits]
    L += ["      return true;", "    default:", "      return false;", "  }", "}", "",
          "}  // namespace kivo::mobile", ""]
    return "\n".join(L)


def host_signatures_header():
    L = [HEADER,
         "// The fields of every call and event in wire order, as the catalogue's",
         "// table writes them (\"ID:i Title:s\"; i int, b bool, f float, s string,",
         "// y bytes, S strings, F floats), for readers that take any message apart",
         "// without its record, such as the boundary trace.",
         "#pragma once", "", "#include <cstdint>", "#include <string_view>", "",
         "namespace KivoHost {", "",
         "// Empty for an opcode outside the catalogue and for a message without fields.",
         "std::string_view callSignature(uint64_t op);",
         "std::string_view eventSignature(uint64_t op);", "",
         "}  // namespace KivoHost", ""]
    return "\n".join(L)


def host_signatures_source():
    def switch(fn, table):
        out = [f"std::string_view {fn}(uint64_t op) {{", "  switch (op) {"]
        for op, _name, _waits, sig, *_ in table:
            out.append(f'    case {op}: return "{sig}";')
        out += ["    default: return {};", "  }", "}"]
        return out
    L = [HEADER, '#include "KivoHost/Wire/Signatures.h"', "", "namespace KivoHost {", ""]
    L += switch("callSignature", CALLS) + [""]
    L += switch("eventSignature", EVENTS) + ["", "}  // namespace KivoHost", ""]
    return "\n".join(L)


OUTPUTS = {
    "KivoHost/Wire/Signatures.h": host_signatures_header,
    "KivoHost/Wire/Signatures.cpp": host_signatures_source,
    "kivo/internal/mobile/waiting.h": waiting_header,
    "kivo/internal/mobile/wire/catalogue.h": core_header,
    "kivo/internal/mobile/wire/catalogue.cpp": core_source,
    "KivoHost/Wire/Calls.h": host_calls_header,
    "KivoHost/Wire/Calls.cpp": host_calls_source,
    "KivoHost/Wire/Replies.h": host_replies_header,
    "KivoHost/Wire/Replies.cpp": host_replies_source,
    "KivoHost/Wire/Events.h": host_events_header,
    "KivoHost/Wire/Events.cpp": host_events_source,
    "KivoHost/Wire/HostCalls.h": host_requirements_header,
    "KivoHost/Wire/CallTable.cpp": host_dispatch_source,
}


def check_table():
    ops = [c[0] for c in CALLS]
    assert ops == list(range(1, 87)), "calls must be numbered 1 to 86 without gaps"
    ops = [e[0] for e in EVENTS]
    assert ops == list(range(1, 64)), "events must be numbered 1 to 63 without gaps"
    # A message waits exactly when it has a reply record (one without fields
    # included), so the two columns cannot disagree.
    for c in CALLS:
        assert c[4] is None or c[4] in REPLIES, c
        assert c[2] == (c[4] is not None), c
    for e in EVENTS:
        assert e[4] is None or e[4] in EVENT_REPLIES, e
        assert e[2] == (e[4] is not None), e
        assert e[5] in ROUTES, e
        # Every route but the app's and the front window's finds its receiver
        # by the first field.
        assert e[5] in ("app", "front") or fields(e[3])[0][1] == "i", e
        assert (e[6] is None) == (e[4] is None), e
        default_values(e[4], e[6]) if e[4] else None


def main(argv):
    check_table()
    check = "--check" in argv
    stale = []
    for rel, fn in OUTPUTS.items():
        text = fn()
        path = os.path.join(ROOT, rel)
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                old = f.read()
        if old == text:
            continue
        if check:
            stale.append(rel)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    if stale:
        print("stale generated catalogue files (run tools/catalogue/gen.py):", *stale,
              sep="\n  ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
