/*
 * Plays the user's answers to modal controllers and maps file-name extensions to uniform types.
 * Each answering method first checks that its controller is presented and not already being
 * dismissed, then starts an animated dismissal, and only then tells the host. The host's callback
 * thus runs while the transition is still going on, and a second answer in that time finds the
 * controller being dismissed and is turned away. The type lookups stand apart from this and share
 * one table, read in both directions.
 */
#include "KivoHost/Platform/Modal.h"

#include <array>
#include <cctype>
#include <utility>

namespace KivoHost {

AlertController::AlertController(std::optional<std::string> title,
                                 std::optional<std::string> message, AlertControllerStyle style)
    : title(std::move(title)), message(std::move(message)), preferredStyle(style) {
  // The style decides whether popoverPresentationController() hands out an anchor; it returns null
  // for anything but Popover.
  if (style == AlertControllerStyle::ActionSheet)
    modalPresentationStyle = ModalPresentationStyle::Popover;
}

void AlertController::addTextField(const std::function<void(TextField&)>& configure) {
  // An action sheet has no room for text fields; the system raises on one.
  if (preferredStyle != AlertControllerStyle::Alert) return;
  auto field = std::make_shared<TextField>();
  // The field is configured before it joins textFields_, so `configure` does not find it in
  // textFields() yet.
  if (configure) configure(*field);
  textFields_.push_back(std::move(field));
}

bool AlertController::tap(size_t index) {
  if (index >= actions_.size() || !actions_[index]->enabled) return false;
  if (!presentingViewController() || isBeingDismissed()) return false;
  // A reference of its own keeps the action valid even if the handler adds actions and the vector
  // reallocates.
  auto action = actions_[index];
  // Holds the controller until the handler returns, even if the handler drops the host's last
  // reference to it.
  auto keep = shared_from_this();
  dismiss(true);
  if (action->handler) action->handler();
  return true;
}

bool AlertController::closeWithoutAction() {
  if (!presentingViewController() || isBeingDismissed()) return false;
  auto keep = shared_from_this();
  dismiss(true);
  // The callback is taken out of the member before it runs, so it runs at most once and may itself
  // set a new one.
  if (closedWithoutAction) std::exchange(closedWithoutAction, nullptr)();
  return true;
}

bool ActivityViewController::reportsOutcome = false;

ActivityViewController::ActivityViewController(std::vector<ActivityItem> items)
    : items(std::move(items)) {
  modalPresentationStyle = ModalPresentationStyle::Popover;
}

void ActivityViewController::finish(const std::string& activityType, bool completed) {
  if (!presentingViewController() || isBeingDismissed()) return;
  auto keep = shared_from_this();
  dismiss(true);
  if (completionWithItemsHandler) completionWithItemsHandler(activityType, completed);
}

const UTType UTType::data{"public.data"};
const UTType UTType::item{"public.item"};
const UTType UTType::folder{"public.folder"};

namespace {
// The registered types this model knows; all of them conform to data
// (and so to item), none to folder.
constexpr std::array<std::pair<const char*, const char*>, 20> kTypes = {{
    {"txt", "public.plain-text"},
    {"text", "public.plain-text"},
    {"md", "net.daringfireball.markdown"},
    {"csv", "public.comma-separated-values-text"},
    {"json", "public.json"},
    {"html", "public.html"},
    {"htm", "public.html"},
    {"xml", "public.xml"},
    {"pdf", "com.adobe.pdf"},
    {"png", "public.png"},
    {"jpg", "public.jpeg"},
    {"jpeg", "public.jpeg"},
    {"gif", "com.compuserve.gif"},
    {"heic", "public.heic"},
    {"zip", "public.zip-archive"},
    {"mp3", "public.mp3"},
    {"mp4", "public.mpeg-4"},
    {"mov", "com.apple.quicktime-movie"},
    {"wav", "com.microsoft.waveform-audio"},
    {"svg", "public.svg-image"},
}};
}  // namespace

// The extension comes without its dot and in any case: "PDF" is lowered to "pdf" and gives
// com.adobe.pdf, while ".pdf" matches nothing.
std::optional<UTType> UTType::fromExtension(const std::string& ext, const UTType& conformingTo) {
  if (conformingTo != data && conformingTo != item) return std::nullopt;
  std::string e;
  // tolower is undefined for negative values, which a plain char above 127 can be; hence the
  // unsigned cast.
  for (char c : ext) e += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto& [x, id] : kTypes) {
    if (e == x) return UTType{id};
  }
  return std::nullopt;
}

// One type can have several extensions, returned in table order: public.jpeg gives "jpg", then
// "jpeg".
std::vector<std::string> UTType::filenameExtensions() const {
  std::vector<std::string> out;
  for (auto& [x, id] : kTypes) {
    if (identifier == id) out.emplace_back(x);
  }
  return out;
}

DocumentPickerViewController::DocumentPickerViewController(std::vector<UTType> forOpening,
                                                           bool asCopy)
    : contentTypes(std::move(forOpening)), asCopy(asCopy) {}

DocumentPickerViewController::DocumentPickerViewController(std::vector<URL> forExporting,
                                                           bool asCopy)
    : exporting(std::move(forExporting)), asCopy(asCopy) {}

bool DocumentPickerViewController::onScreen() const {
  return presentingViewController() && !isBeingDismissed();
}

bool DocumentPickerViewController::pick(const std::vector<URL>& urls) {
  if (!onScreen() || urls.empty()) return false;
  // The limit of one applies to opening only; an export may report several URLs whatever
  // allowsMultipleSelection says.
  if (exporting.empty() && urls.size() > 1 && !allowsMultipleSelection) return false;
  auto keep = shared_from_this();
  dismiss(true);
  // The delegate is held weakly; if it is gone the picker still closes and the pick still counts
  // as taken.
  if (auto d = delegate.lock()) d->documentPickerDidPick(*this, urls);
  return true;
}

bool DocumentPickerViewController::cancel() {
  if (!onScreen()) return false;
  auto keep = shared_from_this();
  dismiss(true);
  if (auto d = delegate.lock()) d->documentPickerWasCancelled(*this);
  return true;
}

}  // namespace KivoHost
