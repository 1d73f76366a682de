#include <algorithm>

#include "kivo/internal/platform/menu.h"

namespace kivo::platform {

namespace {

bool isSeparator(const MenuItem& item) { return item.Type == MenuItemType::Separator; }

void applyTo(std::vector<std::shared_ptr<MenuItem>>& items, const MenuItem& item) {
  for (auto& it : items) {
    if (!it) continue;
    if (it->ID == item.ID) {
      it = std::make_shared<MenuItem>(item);
    } else if (it->Submenu) {
      applyTo(it->Submenu->Items, item);
    }
  }
}

}  // namespace

std::string MenuItem::LabelWithSubtitle() const {
  if (Subtitle.empty()) return Label;
  return Label + " \u2014 " + Subtitle;
}

std::string MenuItem::LabelWithBadge() const {
  if (Badge.empty()) return Label;
  return Label + "  " + Badge;
}

std::string MenuItem::LabelWithSubtitleAndBadge() const {
  std::string s = LabelWithSubtitle();
  if (!Badge.empty()) s += "  " + Badge;
  return s;
}

void Menu::TidySeparators() {
  for (auto& it : Items) {
    if (it && it->Submenu) it->Submenu->TidySeparators();
  }
  std::vector<std::shared_ptr<MenuItem>> kept;
  kept.reserve(Items.size());
  bool seenContent = false;  // a visible non-separator came before
  bool lastWasSep = false;   // the last visible item kept is a separator
  for (auto& it : Items) {
    if (!it) continue;
    if (!it->Visible) {
      kept.push_back(it);
      continue;
    }
    if (isSeparator(*it)) {
      if (!seenContent || lastWasSep) continue;
      lastWasSep = true;
    } else {
      seenContent = true;
      lastWasSep = false;
    }
    kept.push_back(it);
  }
  if (lastWasSep) {
    // Hidden items after the trailing separator stay; only the separator goes.
    for (auto i = kept.size(); i-- > 0;) {
      if (kept[i]->Visible) {
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  Items = std::move(kept);
}

void Menu::Apply(const MenuItem& item) { applyTo(Items, item); }

const std::any& MenuIcon::Native(const std::function<std::any()>& make) {
  if (!made) {
    native = make();
    made = true;
  }
  return native;
}

}  // namespace kivo::platform
