// The plain records that cross the backend seam.
//
// Records are value types copied freely. A "reference" field is a
// shared_ptr that may be null; an interface field is a shared_ptr to the
// interface (null = none). The few routines that every backend must compute
// alike live here as member functions, so that no backend grows its own copy.
#pragma once

#include <sys/stat.h>

#include <any>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivo/base/context.h"
#include "kivo/base/error.h"
#include "kivo/base/result.h"

namespace kivo::transfer {
// Transfer data lives in its own package; the seam only passes it through,
// so it needs the names alone. Data keeps its items private (a class); Offer
// and Result are plain records (structs).
class Data;
struct Offer;
struct Result;
}  // namespace kivo::transfer

namespace kivo::platform {

class Window;
class WebView;
class Tray;
class DataStore;
class SchemeResponder;
class TextInputClient;

using Bytes = std::vector<uint8_t>;
using Header = std::map<std::string, std::vector<std::string>>;
// Time spans and points in time as the seam carries them.
using Duration = std::chrono::nanoseconds;
using Time = std::chrono::system_clock::time_point;

// A transfer format is a media type text ("text/plain", "image/png").
using TransferFormat = std::string;
// A transfer operation bit set: 1 copy, 2 move.
using TransferOperation = uint8_t;
using TransferDataPtr = std::shared_ptr<const transfer::Data>;

// Numbers whose meaning the core and the backend share.
using CaptureKind = int;
using CaptureState = int;
using PointerAccuracy = uint8_t;
using PointerKind = uint8_t;
using Cursor = uint8_t;
using MediaCommand = uint32_t;
using FileWatchKind = uint8_t;
using SurfaceEventKind = uint8_t;
using AccessActionKind = uint8_t;
using BadgeAlignment = std::string;
using BadgeShape = std::string;

// ---------------------------------------------------------------------------
// Basic records.

struct Point {
  int X = 0;
  int Y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// In points.
struct Rect {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct RectF {
  double X = 0;
  double Y = 0;
  double W = 0;
  double H = 0;

  // Left and top edges belong to the rectangle, right and bottom do not, so
  // adjacent rectangles never both claim a point.
  bool Contains(double x, double y) const;
  friend bool operator==(const RectF&, const RectF&) = default;
};

struct Insets {
  double Top = 0;
  double Left = 0;
  double Bottom = 0;
  double Right = 0;
  friend bool operator==(const Insets&, const Insets&) = default;
};

// Each axis is -1, 0 or +1.
struct Gravity {
  int X = 0;
  int Y = 0;
  friend bool operator==(const Gravity&, const Gravity&) = default;
};

struct Color {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  uint8_t A = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

// The space the platform's title-bar controls take from the content.
struct TitleBar {
  int Height = 0;
  int Left = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const TitleBar&, const TitleBar&) = default;
};

struct TextRange {
  int Start = 0;
  int End = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct TextSelection {
  TextRange Range;
  bool Reversed = false;

  // The end the user moves: the start of a reversed selection.
  int Caret() const { return Reversed ? Range.Start : Range.End; }
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

struct UserScript {
  std::string Source;
  bool AtDocumentEnd = false;
  bool AllFrames = false;
  friend bool operator==(const UserScript&, const UserScript&) = default;
};

struct PackageInfo {
  std::string Name;
  std::string Version;
  std::string Identifier;
  friend bool operator==(const PackageInfo&, const PackageInfo&) = default;
};

// An installed application.
struct Application {
  std::string Name;
  std::string ID;
  std::string Path;
  friend bool operator==(const Application&, const Application&) = default;
};

struct AppOptions {
  std::string Name;
  std::string ActivationPolicy;
  std::string DMABUFRenderer;
  bool Background = false;  // start without coming to the front
};

struct Region {
  std::string Locale;
  int FirstWeekday = 0;  // 0 Sunday .. 6 Saturday; -1 unknown
  int HourCycle = 0;     // 12 or 24; 0 unknown
  friend bool operator==(const Region&, const Region&) = default;
};

struct Preferences {
  Color Accent;
  bool ReduceMotion = false;
  bool ReduceTransparency = false;
  bool HighContrast = false;
  double TextScale = 0;
  PointerAccuracy Pointer = 0;
  PointerAccuracy AnyPointer = 0;
  bool NoHover = false;
  bool NoAnyHover = false;
  friend bool operator==(const Preferences&, const Preferences&) = default;
};

struct FontRendering {
  std::string Antialias;
  std::string Hinting;
  std::string Subpixels;
  friend bool operator==(const FontRendering&, const FontRendering&) = default;
};

struct NetworkStatus {
  bool Online = false;
  bool Metered = false;
  friend bool operator==(const NetworkStatus&, const NetworkStatus&) = default;
};

struct BatteryStatus {
  double Level = 0;
  bool Charging = false;
  bool LowPower = false;
  friend bool operator==(const BatteryStatus&, const BatteryStatus&) = default;
};

struct Display {
  int64_t ID = 0;
  std::string Label;
  Rect Bounds;
  Rect WorkArea;
  double ScaleFactor = 0;
  int Rotation = 0;
  bool Internal = false;
  bool Primary = false;
  friend bool operator==(const Display&, const Display&) = default;
};

// The work area of the display that overlaps r the most (the first on ties);
// with no overlap, that of the display whose bounds lie nearest to r's
// centre; an empty Rect for no displays.
Rect WorkAreaFor(const Rect& r, const std::vector<Display>& displays);

// Localised button texts for native dialogs.
struct Texts {
  std::string OK;
  std::string Cancel;
  std::string Open;
  std::string Save;
  std::string SelectFolder;
  std::string About;
};

struct AboutPanelOptions {
  std::string ApplicationName;
  std::string ApplicationVersion;
  std::string Version;
  std::string Copyright;
  std::string Credits;
};

struct PluginError {
  std::string Code;
  std::string Message;

  // "Code: Message", or the message alone when there is no code.
  std::string Text() const;
};

// ---------------------------------------------------------------------------
// Menus: the snapshot form the core hands to the backend.

enum class MenuItemType : uint8_t {
  Normal = 0,
  Separator = 1,
  Submenu = 2,
  Checkbox = 3,
  Radio = 4,
};

struct MenuIcon {
  Bytes PNG;
  bool Template = false;  // a monochrome template image
  // The platform image made from PNG, kept so each icon is converted once.
  std::any native;
  bool made = false;

  // The cached platform image; the first call makes it with make().
  const std::any& Native(const std::function<std::any()>& make);
};

struct MenuItem;

struct Menu {
  std::vector<std::shared_ptr<MenuItem>> Items;
  bool RightToLeft = false;

  // Drops separators that lead, trail or repeat among the visible items,
  // submenus first. Hidden items stay and do not count.
  void TidySeparators();
  // Replaces every item with item's ID, anywhere in the tree, by a fresh
  // copy of item.
  void Apply(const MenuItem& item);
};

struct MenuItem {
  int ID = 0;  // the core's item number, reported back on a click
  MenuItemType Type = MenuItemType::Normal;
  std::string Label;
  std::string Subtitle;
  std::string Badge;
  platform::BadgeAlignment BadgeAlign;
  platform::BadgeShape BadgeShape;
  std::shared_ptr<Color> BadgeColor;
  std::shared_ptr<Color> BadgeTextColor;
  bool KeepOpen = false;
  std::string Role;
  std::string Accelerator;
  bool Enabled = false;
  bool Visible = false;
  bool Checked = false;
  std::string ToolTip;
  std::shared_ptr<MenuIcon> Icon;
  std::shared_ptr<Color> IconColor;
  std::shared_ptr<Menu> Submenu;
  int Native = 0;    // a platform action number, for items without a click function
  std::string Name;  // the item's string identifier, sent with Native

  // For platforms whose menus cannot show subtitles and badges themselves.
  std::string LabelWithSubtitle() const;
  std::string LabelWithBadge() const;
  std::string LabelWithSubtitleAndBadge() const;
};

// ---------------------------------------------------------------------------
// Anchored pop-overs, trays, tabs.

// The two gravities of a flyout and the offset between anchor and pop-over.
struct FlyoutGravities {
  Gravity Anchor;
  Gravity Popover;
  int OffsetX = 0;
  int OffsetY = 0;
  friend bool operator==(const FlyoutGravities&, const FlyoutGravities&) = default;
};

struct FlyoutPlacement {
  Rect Bounds;
  bool FlippedX = false;
  bool FlippedY = false;
  friend bool operator==(const FlyoutPlacement&, const FlyoutPlacement&) = default;
};

struct Flyout {
  // Sides of the anchor.
  static constexpr uint8_t Below = 0, Above = 1, Right = 2, Left = 3;
  // Alignment along the side.
  static constexpr uint8_t AlignStart = 0, AlignCenter = 1, AlignEnd = 2;

  Rect Anchor;
  std::shared_ptr<platform::Tray> Tray;  // the tray icon it hangs from, or none
  uint8_t Side = 0;
  uint8_t Align = 0;
  int Gap = 0;
  bool Focusable = false;
  bool Popover = false;
  int Radius = 0;

  FlyoutGravities Gravities() const;
  // Places a pop-over of size next to anchor inside area, flipping to the
  // other side when only that side fits, then pushing it inside area.
  FlyoutPlacement Place(const Rect& anchor, const Size& size, const Rect& area) const;
};

// The start of a pop-over of length `length` along one axis (see
// Flyout::Place); flipped tells whether the mirrored position was used.
int flipPosition(int areaStart, int areaLength, int anchorStart, int anchorLength, int length,
                 int anchorGravity, int popGravity, int gap, bool* flipped);

struct Tab {
  std::string Title;
  std::string Symbol;  // a system symbol name
  Bytes Icon;          // PNG
  std::shared_ptr<platform::Window> Window;
};

struct BarItem {
  std::string Title;
  std::string Symbol;
  Bytes Icon;
  std::function<void()> OnClick;
};

struct StackScreen {
  uint64_t Key = 0;
  std::string Title;
  friend bool operator==(const StackScreen&, const StackScreen&) = default;
};

// ---------------------------------------------------------------------------
// Window creation.

struct WindowOptions {
  std::string Title;
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  bool Center = false;
  bool UseContentSize = false;
  Size MinSize;
  Size MaxSize;
  std::shared_ptr<Rect> StateBounds;
  bool Resizable = false;
  bool Movable = false;
  bool Minimizable = false;
  bool Maximizable = false;
  bool Closable = false;
  bool Focusable = false;
  bool Fullscreenable = false;
  bool AlwaysOnTop = false;
  bool FullScreen = false;
  bool Maximized = false;
  bool SkipTaskbar = false;
  bool AutoHideMenu = false;
  bool HasShadow = false;
  bool Frameless = false;
  bool Transparent = false;
  std::shared_ptr<Color> BackgroundColor;  // null: platform default
  std::string TitleBarStyle;
  int TitleBarHeight = 0;
  bool HideWindowButtons = false;
  std::shared_ptr<Point> TrafficLightPosition;
  std::string Vibrancy;
  std::shared_ptr<Color> VibrancyTint;
  int CornerRadius = 0;
  double Opacity = 0;
  std::shared_ptr<Window> Parent;
  bool Modal = false;
  std::shared_ptr<platform::Flyout> Flyout;
  bool Panel = false;
  std::vector<UserScript> UserScripts;
  std::vector<std::string> Schemes;
  bool DevTools = false;
  std::string UserAgent;
  std::string UserAgentSuffix;
  double Zoom = 0;
  bool TabFocusesLinks = false;
  bool NoBackgroundThrottling = false;
  bool Autoplay = false;
  bool PictureInPicture = false;
  bool SwipeNavigation = false;
  bool PinchZoom = false;
  std::shared_ptr<platform::DataStore> DataStore;  // null: the default store
  uintptr_t Native = 0;                            // a native web view handed over by the platform
  bool ScrollToContainer = false;
  bool Surface = false;
  bool OwnScene = false;
};

// ---------------------------------------------------------------------------
// Navigation and page events.

struct Navigation {
  std::string URL;
  bool IsMainFrame = false;
  bool UserInitiated = false;
  bool Unasked = false;  // not asked for by the page's own script
  bool Reload = false;
};

struct NewWindowRequest {
  std::string URL;
  std::string FrameName;
  std::string Disposition;
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  bool UserInitiated = false;
  uintptr_t Native = 0;  // the platform's proposed web view configuration
};

struct ContextMenuTarget {
  std::string LinkURL;
  std::string LinkText;
  std::string ImageURL;
  std::string MediaURL;
  std::string SelectionText;
  bool Editable = false;
  std::string FrameURL;
};

struct ContextMenu {
  bool Pointer = false;  // opened by a pointer
  double X = 0;
  double Y = 0;
  ContextMenuTarget Target;
  bool Complete = false;                         // the target fields are complete
  std::vector<std::shared_ptr<MenuItem>> Items;  // the platform's default items
};

struct ContextMenuResponse {
  bool Default = false;  // show the platform's menu
  std::shared_ptr<platform::Menu> Menu;
};

struct AuthRequest {
  std::string Host;
  int Port = 0;
  std::string Realm;
  std::string Scheme;
  bool IsProxy = false;
};

struct AuthResponse {
  bool Default = false;
  std::string Username;
  std::string Password;
};

struct CertificateError {
  std::string URL;
  std::string Host;
  std::string Error;
  Bytes Certificate;  // DER
};

struct ClientCertificate {
  Bytes DER;
  std::string Subject;
  std::string Issuer;
  int64_t ValidFrom = 0;  // Unix seconds
  int64_t ValidTo = 0;
  uintptr_t Native = 0;
};

struct ClientCertificateRequest {
  std::string Host;
  int Port = 0;
  bool IsProxy = false;
  std::vector<ClientCertificate> Certificates;
};

struct ClientCertificateResponse {
  bool Default = false;
  bool Cancel = false;
  std::shared_ptr<ClientCertificate> Certificate;
};

struct PDFOptions {
  bool Landscape = false;
  double PageWidth = 0;
  double PageHeight = 0;
  double MarginTop = 0;
  double MarginRight = 0;
  double MarginBottom = 0;
  double MarginLeft = 0;
  bool Background = false;
};

// ---------------------------------------------------------------------------
// Private-scheme requests.

// A request body: Read fills buf and returns how many bytes it wrote; 0 with
// success is the end of the body.
class SchemeBody {
 public:
  virtual ~SchemeBody() = default;
  virtual Result<size_t> Read(uint8_t* buf, size_t len) = 0;
};

struct SchemeRequest {
  ContextPtr Context;  // cancelled when the platform gives up on the request
  std::string Method;
  std::string URL;
  platform::Header Header;
  std::shared_ptr<SchemeBody> Body;  // may be null
  std::shared_ptr<SchemeResponder> Responder;
};

// ---------------------------------------------------------------------------
// Web view placement inside a window that shows core-drawn content.

// Whether a page point lies inside the rounded corners of a width x height
// page; radii are top-left, top-right, bottom-right, bottom-left.
bool InsideCorners(double width, double height, double x, double y,
                   const std::array<double, 4>& radii);

struct PageSize {
  double Width = 0;
  double Height = 0;
  friend bool operator==(const PageSize&, const PageSize&) = default;
};

struct PagePoint {
  double X = 0;
  double Y = 0;
  friend bool operator==(const PagePoint&, const PagePoint&) = default;
};

struct WebViewPlacement {
  std::shared_ptr<platform::WebView> WebView;
  RectF Frame;       // in window points
  RectF Clip;        // the visible part, in window points
  double Width = 0;  // the page's layout size; <= 0: the frame size
  double Height = 0;
  std::array<double, 4> Radii{};  // top-left, top-right, bottom-right, bottom-left
  double Opacity = 0;
  std::vector<RectF> Covers;  // drawn over the view: input does not reach it

  PageSize Size() const;
  // Frame size over page size, per axis; (1, 1) when the page size is not
  // positive.
  PageSize Scale() const;
  PagePoint ToPage(double x, double y) const;
  bool Rounded() const;
  // Hit test in window points.
  bool At(double x, double y) const;
};

// ---------------------------------------------------------------------------
// Services.

struct NotificationSender {
  std::string ID;
  std::string Name;
  Bytes Avatar;
};

struct Notification {
  std::string ID;
  std::string Title;
  std::string Subtitle;
  std::string Body;
  bool Silent = false;
  std::string Group;
  Bytes Image;
  std::shared_ptr<NotificationSender> Sender;
};

struct MessageBoxOptions {
  std::string Type;
  std::string Title;
  std::string Message;
  std::string Detail;
  std::vector<std::string> Buttons;
  int DefaultID = 0;
  int CancelID = 0;
  std::vector<int> DestructiveIDs;
  std::string CheckboxLabel;
  bool CheckboxChecked = false;
};

struct MessageBoxResult {
  int Response = 0;  // button index
  bool CheckboxChecked = false;
  friend bool operator==(const MessageBoxResult&, const MessageBoxResult&) = default;
};

struct FileFilter {
  std::string Name;
  std::vector<std::string> Extensions;
  std::vector<std::string> MIMETypes;
};

struct OpenDialogOptions {
  std::string Title;
  std::string DefaultPath;
  std::string ButtonLabel;
  std::string Message;
  std::vector<FileFilter> Filters;
  bool OpenFiles = false;
  bool OpenDirectories = false;
  bool Multiple = false;
  bool ShowHiddenFiles = false;
  bool CreateDirectories = false;
  bool TreatPackagesAsDirectories = false;
};

struct SaveDialogOptions {
  std::string Title;
  std::string DefaultPath;
  std::string ButtonLabel;
  std::string Message;
  std::string NameFieldLabel;
  std::vector<FileFilter> Filters;
  bool ShowHiddenFiles = false;
  bool CreateDirectories = false;
  bool TreatPackagesAsDirectories = false;
};

struct ShareRequest {
  std::string Text;
  std::string URL;
  std::vector<std::string> Paths;
  double X = 0;  // the point the share sheet comes from
  double Y = 0;
};

struct Cookie {
  std::string Name;
  std::string Value;
  std::string Domain;
  std::string Path;
  Time Expires{};
  bool Secure = false;
  bool HTTPOnly = false;
  std::string SameSite;
};

struct CookieKey {
  std::string Name;
  std::string Domain;
  std::string Path;
};

struct DataStoreOptions {
  std::string ID;
  bool Ephemeral = false;
  std::string DataDir;
  std::string CacheDir;
};

// A bit set of kinds of site data.
struct SiteData {
  uint32_t Bits = 0;
  // Every kind: bits 0 to 4 and bit 31.
  bool All() const;
};

struct JumpListTask {
  std::string Title;
  std::string Description;
  std::string Path;
  std::vector<std::string> Args;
  std::string WorkingDir;
  std::string IconPath;
  int IconIndex = 0;
};

struct JumpList {
  std::vector<JumpListTask> Tasks;
};

struct NowPlayingInfo {
  std::string Title;
  std::string Artist;
  std::string Album;
  std::vector<std::string> Artists;
  Bytes Artwork;
  platform::Duration Duration{};
  platform::Duration Position{};
  double Rate = 0;
  std::string State;
  MediaCommand Commands = 0;  // the commands offered
};

struct FileWatchTarget {
  uint64_t ID = 0;
  std::string Path;
  bool Directory = false;
  // The file's status as read by the caller; the watch checks that the path
  // still names that file (device and inode). Empty: no status known.
  std::optional<struct ::stat> Info;
  bool Subtree = false;
};

struct FileWatchNotice {
  uint64_t Target = 0;
  FileWatchKind Kind = 0;
  std::string Name;
  Error Err;
};

// ---------------------------------------------------------------------------
// Core-drawn surfaces.

struct DataDragEvent {
  std::shared_ptr<const transfer::Offer> Offer;
  std::string Session;
  std::any Local;  // any value of this process
  TransferDataPtr Data;
  TransferOperation Operation = 0;
  std::vector<TransferFormat> Formats;
  bool HasFiles = false;
  bool Resolved = false;
};

struct SurfaceEvent {
  uint8_t Kind = 0;
  double X = 0;
  double Y = 0;
  int Button = 0;
  int Clicks = 0;
  double DX = 0;
  double DY = 0;
  bool Precise = false;
  bool Momentum = false;
  double Scale = 0;
  double Rotation = 0;
  PointerKind Pointer = 0;
  double Pressure = 0;
  double Width = 0;
  double Height = 0;
  uint16_t Key = 0;
  uint16_t PhysicalKey = 0;
  uint16_t Code = 0;
  uint8_t Mods = 0;
  bool Repeat = false;
  std::string Text;
  int Caret = 0;
  bool Replace = false;
  int From = 0;
  int To = 0;
  std::vector<std::string> Files;
  std::shared_ptr<DataDragEvent> Drag;
  uint64_t ID = 0;
  uint8_t Action = 0;
  std::shared_ptr<platform::WebView> WebView;
  bool Canceled = false;
  bool Touch = false;
  bool Paced = false;
};

// Native handles, pointer-sized except Composed.
struct SurfaceNative {
  uintptr_t HWND = 0;
  bool Composed = false;
  uintptr_t View = 0;
  uintptr_t Layer = 0;
  uintptr_t Widget = 0;
  uintptr_t GLArea = 0;
  uintptr_t Canvas = 0;
  uintptr_t Window = 0;
  friend bool operator==(const SurfaceNative&, const SurfaceNative&) = default;
};

// What Surface::Size reports: the window's size in points and its scale.
struct SurfaceSize {
  double Width = 0;
  double Height = 0;
  double Scale = 0;
  friend bool operator==(const SurfaceSize&, const SurfaceSize&) = default;
};

struct TextTraits {
  uint8_t Keyboard = 0;
  uint8_t ReturnKey = 0;
  uint8_t Capitalize = 0;
  uint8_t Autocorrect = 0;
  uint8_t Autofill = 0;
  bool Multiline = false;
  bool Secure = false;
  friend bool operator==(const TextTraits&, const TextTraits&) = default;
};

struct TextInputState {
  bool Active = false;
  RectF Caret;
  std::string Text;
  int Start = 0;
  int End = 0;
  std::shared_ptr<TextInputClient> Client;
  bool NoInputMethod = false;
  TextTraits Traits;
  uint32_t ShowKeyboard = 0;
};

// Accessibility enumerations. The words are what pages and platforms use.
enum class AccessPopup : uint8_t {
  None = 0,
  Menu = 1,
  Listbox = 2,
  Tree = 3,
  Grid = 4,
  Dialog = 5
};
enum class AccessCurrent : uint8_t {
  None = 0,
  True = 1,
  Page = 2,
  Step = 3,
  Location = 4,
  Date = 5,
  Time = 6,
};
enum class AccessAutoComplete : uint8_t { None = 0, Inline = 1, List = 2, Both = 3 };

// The word of a value; empty for none and for numbers without one.
std::string String(AccessPopup v);
std::string String(AccessCurrent v);
std::string String(AccessAutoComplete v);

// A role number with the properties platforms derive from it.
struct AccessRole {
  uint8_t Value = 0;

  bool Tabular() const;
  bool Ranged() const;
  // "polite", "assertive", or empty for no live region.
  std::string Live() const;
  bool Atomic() const;
  friend bool operator==(const AccessRole&, const AccessRole&) = default;
};

struct AccessTextRun {
  int Start = 0;
  int End = 0;
  std::string Family;
  float Size = 0;
  int Weight = 0;
  bool Italic = false;
  bool Underline = false;
  bool Strikethrough = false;
  std::array<uint8_t, 4> Color{};
  std::array<uint8_t, 4> Background{};
  std::string Link;
  int Heading = 0;
};

struct AccessLineBox {
  int Line = 0;
  int Count = 0;
  RectF Bounds;
};

struct AccessNode {
  uint64_t ID = 0;
  int Parent = 0;
  AccessRole Role;
  std::string Label;
  std::string Value;
  RectF Bounds;
  uint32_t States = 0;
  double Min = 0;
  double Max = 0;
  double Now = 0;
  double Step = 0;
  int SelStart = 0;
  int SelEnd = 0;
  std::string Placeholder;
  std::string Description;
  std::string KeyShortcuts;
  int Level = 0;
  AccessCurrent Current = AccessCurrent::None;
  AccessAutoComplete AutoComplete = AccessAutoComplete::None;
  int PosInSet = 0;
  int SetSize = 0;
  int RowCount = 0;
  int ColCount = 0;
  int RowIndex = 0;
  int ColIndex = 0;
  int RowSpan = 0;
  int ColSpan = 0;
  uint8_t Actions = 0;  // a set of AccessActionKind bits
  std::string RoleDescription;
  std::vector<uint64_t> Controls;
  std::vector<uint64_t> DescribedBy;
  std::vector<uint64_t> ErrorMessage;
  AccessPopup HasPopup = AccessPopup::None;
  std::shared_ptr<platform::WebView> WebView;
  std::vector<AccessTextRun> TextRuns;
  std::vector<AccessLineBox> LineBoxes;
};

struct AccessTree {
  std::vector<AccessNode> Nodes;
  uint64_t Focus = 0;
  std::vector<std::string> Announcements;
  std::vector<std::string> Alerts;
  std::string Selected;
};

struct DragRequest {
  TransferDataPtr Data;
  TransferOperation Operations = 0;  // allowed operations
  std::string Session;
  double X = 0;
  double Y = 0;
  // Premultiplied pixels, 4 bytes each in blue, green, red, alpha order,
  // rows from the top; empty for none.
  Bytes Preview;
  int Width = 0;
  int Height = 0;
  int HotX = 0;
  int HotY = 0;
  std::function<void(const transfer::Result&)> Done;
};

}  // namespace kivo::platform
