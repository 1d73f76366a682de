// Tab bars: each tab shows one window (and the windows pushed onto it); the
// bar's number comes from the same counter as the windows'.
#include <cstdio>
#include <string>

#include "kivo/internal/mobile/window.h"

namespace kivo::mobile {

Result<std::shared_ptr<platform::TabBar>> Backend::NewTabs(
    const std::vector<platform::Tab>& list, std::shared_ptr<platform::TabsHandler> handler) {
  if (list.empty()) return Error::New("kivo: a tab bar needs at least one tab");
  // Everything is checked before the bar takes a number or the host hears
  // of it, so a refused bar leaves no trace.
  std::vector<std::shared_ptr<window>> wins;
  for (size_t i = 0; i < list.size(); i++) {
    auto w = ownWindow(*this, list[i].Window);
    if (!w || !w->parent.expired()) {
      return Error::New("kivo: tab " + std::to_string(i) +
                        " does not hold an open top-level window of this app");
    }
    wins.push_back(std::move(w));
  }

  auto bar = std::make_shared<tabBar>(this, takeID(*this), std::move(handler),
                                      static_cast<int>(list.size()));
  send(*this, forID<wire::CreateTabs>(bar->id));
  auto before = frontWindow(*this);
  for (size_t i = 0; i < list.size(); i++) {
    window& w = *wins[i];
    w.visible = true;
    w.tabs = bar;
    w.tabIndex = static_cast<int>(i);
    moveToFront(*this, w);
    auto m = forID<wire::AddTab>(bar->id);
    m.Window = wireNumber(w.id);
    m.Title = list[i].Title;
    m.Symbol = list[i].Symbol;
    m.Icon = list[i].Icon;
    send(*this, m);
  }
  moveToFront(*this, *wins.front());
  tabs[wireNumber(bar->id)] = bar;
  send(*this, forID<wire::ShowTabs>(bar->id));
  refocus(*this, before);
  return std::shared_ptr<platform::TabBar>(bar);
}

bool tabBar::inRange(int index, const char* op) const {
  if (index >= 0 && index < count) return true;
  std::fprintf(stderr, "kivo: %s: tab %d is out of range (the bar has %d)\n", op, index, count);
  return false;
}

void tabBar::fronted(int index) {
  auto before = frontWindow(*b);
  std::vector<int64_t> others, group;
  for (int64_t n : b->shown) {
    auto w = findWindow(*b, n);
    const bool mine = w && w->tabs.get() == this && w->tabIndex == index;
    (mine ? group : others).push_back(n);
  }
  others.insert(others.end(), group.begin(), group.end());
  b->shown = std::move(others);
  refocus(*b, before);
}

void tabBar::Select(int index) {
  if (!inRange(index, "Select")) return;
  fronted(index);
  auto m = forID<wire::SelectTab>(id);
  m.Index = index;
  send(*b, m);
}

void tabBar::SetBadge(int index, const std::string& text) {
  if (!inRange(index, "SetBadge")) return;
  auto m = forID<wire::SetTabBadge>(id);
  m.Index = index;
  m.Badge = text;
  send(*b, m);
}

void tabBar::Close() {
  auto it = b->tabs.find(wireNumber(id));
  if (it == b->tabs.end() || it->second.get() != this) return;  // closed already
  auto self = shared_from_this();
  b->tabs.erase(it);
  send(*b, forID<wire::CloseTabs>(id));
}

bool tabBar::handleEvent(uint64_t op, wire::Reader& r, wire::Writer&) {
  if (op != static_cast<uint64_t>(wire::EventOp::TabSelected)) return false;
  auto self = shared_from_this();
  wire::TabSelectedEvent ev;
  ev.Decode(r);
  // A host report of a tab the bar never had is dropped, but said.
  if (ev.index < 0 || ev.index >= count) {
    std::fprintf(stderr, "kivo: the host picked tab %lld of a bar with %d tabs\n",
                 static_cast<long long>(ev.index), count);
    return true;
  }
  const int index = static_cast<int>(ev.index);
  fronted(index);
  if (h) h->TabSelected(index);
  return true;
}

}  // namespace kivo::mobile
