// The system's modal controllers the host presents: alerts and action
// sheets, the activity (share) sheet and the document picker, with the
// uniform types that pickers filter by. The user's side of each (taps,
// picks, a share finishing) is played by the headless model's driver
// through the entry points marked "the user".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "KivoHost/Platform/URL.h"
#include "KivoHost/Platform/ViewController.h"

namespace KivoHost {

enum class AlertActionStyle { Default, Cancel, Destructive };
enum class AlertControllerStyle { Alert, ActionSheet };

class AlertAction {
 public:
  AlertAction(std::string title, AlertActionStyle style, std::function<void()> handler)
      : title(std::move(title)), style(style), handler(std::move(handler)) {}
  const std::string title;
  const AlertActionStyle style;
  bool enabled = true;
  bool checked = false;  // the key-value property "checked": a check mark
  // A separator goes before this action where the sheet is drawn as a menu.
  bool separatorBefore = false;
  std::function<void()> handler;
};

// A text field of an alert; the user's typing lands in `text`.
class TextField : public View {
 public:
  std::string text;
  std::string placeholder;
};

class AlertController : public ViewController {
 public:
  // An action sheet is a pop-over on large screens.
  AlertController(std::optional<std::string> title, std::optional<std::string> message,
                  AlertControllerStyle style);
  const std::optional<std::string> title;
  const std::optional<std::string> message;
  const AlertControllerStyle preferredStyle;
  void addAction(std::shared_ptr<AlertAction> a) { actions_.push_back(std::move(a)); }
  const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
  std::shared_ptr<AlertAction> preferredAction;
  // Alerts only: a text field, set up by `configure` before it is shown.
  void addTextField(const std::function<void(TextField&)>& configure);
  const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }
  // An action sheet that a desktop draws as a pop-up menu at its pop-over
  // anchor (its cancel action is the menu's dismissal); a phone shows the
  // sheet either way.
  bool showsAsMenu = false;
  // Run when the system takes the alert away without any of its actions:
  // a desktop closing the window the alert was modal to, when the alert has
  // no cancel action to answer with. A phone never does this.
  std::function<void()> closedWithoutAction;

  // The user taps the action at index: the alert goes away and the
  // action's handler runs. A disabled action, or an alert not on screen,
  // does nothing; returns whether the tap was taken.
  bool tap(size_t index);
  // The system takes the alert away without an action (see
  // closedWithoutAction); false when it is not on screen.
  bool closeWithoutAction();

 private:
  std::vector<std::shared_ptr<AlertAction>> actions_;
  std::vector<std::shared_ptr<TextField>> textFields_;
};

// What a share sheet offers: a text or a URL (file URLs for files).
using ActivityItem = std::variant<std::string, URL>;

class ActivityViewController : public ViewController {
 public:
  explicit ActivityViewController(std::vector<ActivityItem> items);
  const std::vector<ActivityItem> items;
  // (activity type, completed); told when the sheet closes.
  std::function<void(const std::string&, bool)> completionWithItemsHandler;
  // Whether this platform's sheet tells what the user did in it. A desktop's
  // chooser does; the phone's sheet is taken as answered once it is shown.
  static bool reportsOutcome;

  // The user finishes the sheet with an activity (empty: cancelled).
  void finish(const std::string& activityType, bool completed);
};

// A uniform type identifier: "public.data", "public.folder"...
struct UTType {
  std::string identifier;
  bool operator==(const UTType&) const = default;

  static const UTType data, item, folder;
  // The type the system registers for a file-name extension that conforms
  // to `conformingTo`; none when it knows no such type.
  static std::optional<UTType> fromExtension(const std::string& ext, const UTType& conformingTo);
  // The file-name extensions registered for this type (none for the
  // generic types and folders).
  std::vector<std::string> filenameExtensions() const;
};

class DocumentPickerViewController;

class DocumentPickerDelegate {
 public:
  virtual ~DocumentPickerDelegate() = default;
  virtual void documentPickerDidPick(DocumentPickerViewController&, const std::vector<URL>&) = 0;
  virtual void documentPickerWasCancelled(DocumentPickerViewController&) = 0;
};

class DocumentPickerViewController : public ViewController {
 public:
  // A picker for opening items of these types (copied into the app when
  // asCopy is set, opened in place otherwise).
  DocumentPickerViewController(std::vector<UTType> forOpening, bool asCopy);
  // A picker that exports these files.
  DocumentPickerViewController(std::vector<URL> forExporting, bool asCopy);

  const std::vector<UTType> contentTypes;  // opening
  const std::vector<URL> exporting;        // exporting
  const bool asCopy;
  bool allowsMultipleSelection = false;
  std::weak_ptr<DocumentPickerDelegate> delegate;

  // The user picks these (or, exporting, saves to these); refused (false)
  // when the picker is not on screen, or more than one is picked without
  // multiple selection.
  bool pick(const std::vector<URL>& urls);
  bool cancel();

 private:
  bool onScreen() const;
};

}  // namespace KivoHost
