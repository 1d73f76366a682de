#include "kivo/internal/platform/menu.h"

#include <algorithm>
#include <unordered_set>

#include "kivo/base/fatal.h"

namespace kivo::platform {

namespace {

bool isSeparator(const MenuItem& item) { return item.Type == MenuItemType::Separator; }

// A menu that holds itself through a submenu is a programming error; a
// submenu shared by several items is visited once, so every walk is linear.
struct walk {
  std::unordered_set<const Menu*> onPath;
  std::unordered_set<const Menu*> done;

  // False when m was already handled.
  bool enter(const Menu* m) {
    if (onPath.count(m)) Fatal("kivo: a menu contains itself through a submenu");
    if (!done.insert(m).second) return false;
    onPath.insert(m);
    return true;
  }
  void leave(const Menu* m) { onPath.erase(m); }
};

void applyTo(Menu& m, const MenuItem& item, walk& w) {
  if (!w.enter(&m)) return;
  for (auto& it : m.Items) {
    if (!it) continue;
    if (it->ID == item.ID) {
      it = std::make_shared<MenuItem>(item);
    } else if (it->Submenu) {
      applyTo(*it->Submenu, item, w);
    }
  }
  w.leave(&m);
}

void tidy(Menu& m, walk& w);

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
  walk w;
  tidy(*this, w);
}

namespace {
void tidy(Menu& m, walk& w) {
  if (!w.enter(&m)) return;
  auto& Items = m.Items;
  for (auto& it : Items) {
    if (it && it->Submenu) tidy(*it->Submenu, w);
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
  w.leave(&m);
}
}  // namespace

void Menu::Apply(const MenuItem& item) {
  walk w;
  applyTo(*this, item, w);
}

const std::any& MenuIcon::Native(const std::function<std::any()>& make) {
  if (!made) {
    native = make();
    made = true;
  }
  return native;
}

}  // namespace kivo::platform
