// Navigation stacks: a pushed window joins its parent's tab and comes to the
// front; the host reports a pop made by the user as PoppedEvent.
#include <cstdio>

#include "kivo/internal/mobile/window.h"

namespace kivo::mobile {

void Backend::PushWindow(std::shared_ptr<platform::Window> parent,
                         std::shared_ptr<platform::Window> child, bool animated) {
  auto p = ownWindow(*this, parent);
  auto c = ownWindow(*this, child);
  // Stacks hold top-level windows; an embedded view has its parent's place.
  if (!p || !c || p == c || !p->parent.expired() || !c->parent.expired()) {
    std::fprintf(stderr,
                 "kivo: PushWindow needs two different open top-level windows of this app\n");
    return;
  }
  auto before = frontWindow(*this);
  c->tabs = p->tabs;
  c->tabIndex = p->tabIndex;
  c->visible = true;
  moveToFront(*this, *c);
  wire::PushWindow m;
  m.Parent = wireNumber(p->id);
  m.Child = wireNumber(c->id);
  m.Title = c->title;
  m.Animated = animated;
  send(*this, m);
  refocus(*this, before);
}

void Backend::PopWindow(std::shared_ptr<platform::Window> w, bool animated) {
  auto own = ownWindow(*this, w);
  if (!own || !own->parent.expired()) {
    std::fprintf(stderr, "kivo: PopWindow needs an open top-level window of this app\n");
    return;
  }
  // The record changes when the host reports the pop.
  auto m = forID<wire::PopWindow>(own->id);
  m.Animated = animated;
  send(*this, m);
}

}  // namespace kivo::mobile
