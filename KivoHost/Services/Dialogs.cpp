// Message boxes, the open and save pickers, share sheets, the pop-up menu,
// navigation-bar buttons and a surface's edit menu. Every request with a
// number answers exactly once: by the user's choice, or with an error when
// the system would not show the UI.
#include <filesystem>
#include <system_error>
#include <utility>

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/HostWindow.h"
#include "KivoHost/App/RootViewController.h"
#include "KivoHost/Navigation/Navigation.h"
#include "KivoHost/Platform/Device.h"
#include "KivoHost/Platform/FileManager.h"
#include "KivoHost/Platform/Log.h"
#include "KivoHost/Services/Base64.h"
#include "KivoHost/Services/Uuid.h"
#include "KivoHost/SurfaceWindow/SurfaceWindow.h"
#include "KivoHost/Wire/Events.h"
#include "KivoHost/Wire/NestedWire.h"

namespace KivoHost {

namespace fs = std::filesystem;

namespace {

void logError(const std::string& text) { UnifiedLog::make("", "")->log(LogLevel::Error, text); }

// Anchors a pop-over at (x, y) in the root view, or at its centre for (0, 0).
void popover(const Host& host, ViewController& vc, double x, double y) {
  auto* pp = vc.popoverPresentationController();
  if (!pp) return;
  auto view = host.root->view();
  Rect b = view->bounds();
  if (x == 0 && y == 0) {
    x = b.x + b.width / 2;
    y = b.y + b.height / 2;
  }
  pp->sourceView = view;
  pp->sourceRect = {x, y, 0, 0};
}

// The name a save picker offers: the last component of the suggestion, so
// that it cannot leave the temporary folder.
std::string safeName(const std::string& suggested) {
  std::string name = suggested;
  std::erase(name, '\0');
  while (!name.empty() && name.back() == '/') name.pop_back();
  if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return "Untitled";
  return name;
}

// What a share the user left without doing anything answers.
constexpr char kShareCancelled[] = "kivo: the share was cancelled";

void removeCopy(const std::string& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace

void Host::messageBox(const MessageBoxCall& c) {
  std::optional<std::string> title, message;
  if (!c.title.empty()) {
    title = c.title;
    std::string m = c.message;
    if (!c.detail.empty()) m += "\n\n" + c.detail;
    if (!m.empty()) message = m;
  } else {
    title = c.message;
    if (!c.detail.empty()) message = c.detail;
  }
  auto alert = std::make_shared<AlertController>(title, message, AlertControllerStyle::Alert);
  // A box without buttons could never close; it gets the one the core
  // would have sent.
  std::vector<std::string> buttons = c.buttons.empty() ? std::vector<std::string>{"OK"} : c.buttons;
  const int64_t req = c.req;
  const int64_t n = static_cast<int64_t>(buttons.size());
  for (int64_t i = 0; i < n; ++i) {
    auto style = n > 1 && i == c.cancelID ? AlertActionStyle::Cancel : AlertActionStyle::Default;
    auto action = std::make_shared<AlertAction>(buttons[static_cast<size_t>(i)], style, [req, i] {
      sendEvent(Event::messageBoxResult(req, i));
    });
    alert->addAction(action);
    if (i == c.defaultID) alert->preferredAction = action;
  }
  // A box that cannot be shown answers as its cancel button (or, without
  // one, as a single button's only answer, or no button at all: -1).
  int64_t unseen = n > 1 && c.cancelID >= 0 && c.cancelID < n ? c.cancelID : (n == 1 ? 0 : -1);
  // Taken away without a button (a desktop's window closing under it): the
  // same answer as a box that was never seen.
  alert->closedWithoutAction = [req, unseen] { sendEvent(Event::messageBoxResult(req, unseen)); };
  present(alert, kPresentTries, nullptr, [req, unseen] {
    logError("kivo: cannot present the message box");
    sendEvent(Event::messageBoxResult(req, unseen));
  });
}

void Host::openFiles(const OpenFilesCall& c) {
  std::vector<UTType> types;
  if (c.directories) {
    types = {UTType::folder};
  } else {
    for (const auto& ext : c.extensions) {
      if (auto t = UTType::fromExtension(ext, UTType::data)) types.push_back(*t);
    }
    if (types.empty()) types = {UTType::item};
  }
  auto picker = std::make_shared<DocumentPickerViewController>(types, !c.directories);
  picker->allowsMultipleSelection = c.multiple;
  picker->delegate = std::static_pointer_cast<DocumentPickerDelegate>(shared_from_this());
  pickers[picker.get()] = c.req;
  const int64_t req = c.req;
  std::weak_ptr<Host> weak = weak_from_this();
  const ViewController* key = picker.get();
  present(picker, kPresentTries, nullptr, [weak, key, req] {
    if (auto self = weak.lock()) self->pickers.erase(key);
    sendEvent(Event::filesResult(req, {}, "kivo: cannot present the file picker"));
  });
}

void Host::saveFile(const SaveFileCall& c) {
  fs::path dir = fs::path(FileManager::temporaryDirectory()) / NewUUID();
  fs::path dest = dir / safeName(c.name);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!ec) fs::copy_file(c.path, dest, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    removeCopy(dir.string());
    sendEvent(Event::filesResult(c.req, {}, ec.message()));
    return;
  }
  auto picker =
      std::make_shared<DocumentPickerViewController>(std::vector<URL>{URL::fileURL(dest)}, true);
  picker->delegate = std::static_pointer_cast<DocumentPickerDelegate>(shared_from_this());
  pickers[picker.get()] = c.req;
  exportCopies[picker.get()] = dir.string();
  const int64_t req = c.req;
  std::weak_ptr<Host> weak = weak_from_this();
  const ViewController* key = picker.get();
  present(picker, kPresentTries, nullptr, [weak, key, req, dir = dir.string()] {
    if (auto self = weak.lock()) {
      self->pickers.erase(key);
      self->exportCopies.erase(key);
    }
    removeCopy(dir);
    sendEvent(Event::filesResult(req, {}, "kivo: cannot present the save picker"));
  });
}

void Host::documentPickerDidPick(DocumentPickerViewController& picker,
                                 const std::vector<URL>& urls) {
  auto it = pickers.find(&picker);
  if (it == pickers.end()) return;
  int64_t req = it->second;
  pickers.erase(it);
  // The exported file has been copied out: the temporary one can go.
  if (auto e = exportCopies.find(&picker); e != exportCopies.end()) {
    removeCopy(e->second);
    exportCopies.erase(e);
  }
  std::vector<std::string> paths;
  for (const auto& u : urls) {
    if (!u.isFileURL() || u.hasDirectoryPath()) u.startAccessingSecurityScopedResource();
    paths.push_back(u.path());
  }
  sendEvent(Event::filesResult(req, paths, ""));
}

void Host::documentPickerWasCancelled(DocumentPickerViewController& picker) {
  auto it = pickers.find(&picker);
  if (it == pickers.end()) return;
  int64_t req = it->second;
  pickers.erase(it);
  if (auto e = exportCopies.find(&picker); e != exportCopies.end()) {
    removeCopy(e->second);
    exportCopies.erase(e);
  }
  sendEvent(Event::filesResult(req, {}, ""));
}

void Host::shareFile(const ShareFileCall& c) {
  if (c.path.empty()) return;
  auto sheet =
      std::make_shared<ActivityViewController>(std::vector<ActivityItem>{URL::fileURL(c.path)});
  popover(*this, *sheet, 0, 0);
  present(sheet, kPresentTries, nullptr, [] { logError("kivo: cannot present the share sheet"); });
}

void Host::share(const ShareCall& c) {
  std::vector<ActivityItem> items;
  if (!c.text.empty()) items.emplace_back(c.text);
  if (!c.url.empty()) {
    if (auto u = URL::Parse(c.url)) items.emplace_back(*u);
  }
  for (const auto& p : c.paths) items.emplace_back(URL::fileURL(p));
  const int64_t req = c.req;
  if (items.empty()) {
    sendEvent(Event::shareResult(req, "kivo: nothing to share"));
    return;
  }
  auto sheet = std::make_shared<ActivityViewController>(std::move(items));
  popover(*this, *sheet, c.x, c.y);
  std::function<void()> shown = [req] { sendEvent(Event::shareResult(req, "")); };
  // Where the sheet tells what the user did, that is the answer: a share
  // the user left without doing anything is no success.
  if (ActivityViewController::reportsOutcome) {
    shown = nullptr;
    sheet->completionWithItemsHandler = [req](const std::string&, bool completed) {
      sendEvent(Event::shareResult(req, completed ? "" : kShareCancelled));
    };
  }
  present(sheet, kPresentTries, std::move(shown), [req] {
    sendEvent(Event::shareResult(req, "kivo: cannot present the share sheet"));
  });
}

void Host::popupMenu(const PopupMenuCall& c) {
  auto sheet = std::make_shared<AlertController>(std::nullopt, std::nullopt,
                                                 AlertControllerStyle::ActionSheet);
  sheet->showsAsMenu = true;
  const int64_t req = c.req;
  bool separator = false;
  for (const auto& e : decodeMenu(c.items)) {
    if (e.id == 0) {  // a separator: drawn only where the sheet is a menu
      separator = true;
      continue;
    }
    const int64_t id = e.id;
    auto a = std::make_shared<AlertAction>(e.label, AlertActionStyle::Default,
                                           [req, id] { sendEvent(Event::menuPicked(req, id)); });
    a->enabled = e.enabled;
    a->checked = e.checked;
    a->separatorBefore = std::exchange(separator, false) && !sheet->actions().empty();
    sheet->addAction(a);
  }
  sheet->addAction(std::make_shared<AlertAction>(
      System::Shared().mainBundle().localizedString("Cancel"), AlertActionStyle::Cancel,
      [req] { sendEvent(Event::menuPicked(req, 0)); }));
  popover(*this, *sheet, c.x, c.y);
  // A menu that cannot be shown answers as cancelled: nothing was chosen.
  present(sheet, kPresentTries, nullptr, [req] {
    logError("kivo: cannot present the menu");
    sendEvent(Event::menuPicked(req, 0));
  });
}

void Host::setBarItems(const SetBarItemsCall& c) {
  auto w = find(c.id);
  if (!w) return;
  if (c.symbols.size() != c.titles.size() || c.icons.size() != c.titles.size()) {
    logError("kivo: bar items need a symbol and an icon for every title");
    return;
  }
  std::vector<std::shared_ptr<BarButtonItem>> items;
  const int64_t id = c.id;
  for (size_t i = 0; i < c.titles.size(); ++i) {
    const int64_t index = static_cast<int64_t>(i);
    Action action{c.titles[i], std::nullopt,
                  [id, index] { sendEvent(Event::barItemClicked(id, index)); }};
    auto item = std::make_shared<BarButtonItem>(std::move(action));
    item->image = Image::systemNamed(c.symbols[i]);
    if (!item->image) {
      if (auto bytes = DecodeBase64(c.icons[i])) {
        item->image = Image::fromData(*bytes, 3);
        if (item->image) item->image->isTemplate = true;
      }
    }
    item->accessibilityLabel = c.titles[i];
    items.push_back(std::move(item));
  }
  // The bar lays its right-hand items out from the trailing edge.
  std::reverse(items.begin(), items.end());
  Navigation::shared()->controller(w)->navigationItem.rightBarButtonItems = std::move(items);
}

void Host::showMenu(const ShowMenuCall& c) {
  if (auto s = surface(c.id)) s->showEditMenu(c.actions, c.x, c.y);
}

}  // namespace KivoHost
