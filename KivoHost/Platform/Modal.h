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
  std::function<void()> handler;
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

  // The user taps the action at index: the alert goes away and the
  // action's handler runs. A disabled action, or an alert not on screen,
  // does nothing; returns whether the tap was taken.
  bool tap(size_t index);

 private:
  std::vector<std::shared_ptr<AlertAction>> actions_;
};

// What a share sheet offers: a text or a URL (file URLs for files).
using ActivityItem = std::variant<std::string, URL>;

class ActivityViewController : public ViewController {
 public:
  explicit ActivityViewController(std::vector<ActivityItem> items);
  const std::vector<ActivityItem> items;
  // (activity type, completed); told when the sheet closes.
  std::function<void(const std::string&, bool)> completionWithItemsHandler;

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
