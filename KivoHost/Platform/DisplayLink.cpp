#include "KivoHost/Platform/DisplayLink.h"

#include "KivoHost/Platform/MainQueue.h"

namespace KivoHost {

namespace {
DisplayLink::RefreshSource& refreshSource() {
  static auto* s = new DisplayLink::RefreshSource;
  return *s;
}
}  // namespace

void DisplayLink::setRefreshSource(RefreshSource source) { refreshSource() = std::move(source); }

struct DisplayLink::State {
  double period = 1.0 / 60;
  std::function<void()> tick;
  bool paused = true;
  bool due = false;  // a refresh is scheduled
  bool valid = true;
};

DisplayLink::DisplayLink(double framesPerSecond, std::function<void()> tick)
    : state_(std::make_shared<State>()) {
  if (framesPerSecond > 0) state_->period = 1.0 / framesPerSecond;
  state_->tick = std::move(tick);
}

DisplayLink::~DisplayLink() { invalidate(); }

bool DisplayLink::paused() const { return state_->paused; }

double DisplayLink::period() const { return state_->period; }

void DisplayLink::invalidate() {
  state_->valid = false;
  state_->tick = nullptr;
}

void DisplayLink::setPaused(bool p) {
  state_->paused = p;
  if (!p && state_->valid && !state_->due) schedule(state_);
}

// The scheduled refresh holds the state weakly: a link that is gone (or
// invalidated) lets its last refresh pass.
void DisplayLink::schedule(const std::shared_ptr<State>& s) {
  s->due = true;
  std::weak_ptr<DisplayLink::State> weak = s;
  auto refresh = [weak] {
    auto st = weak.lock();
    if (!st) return;
    st->due = false;
    if (!st->valid || st->paused) return;
    // A copy: the target may invalidate the link.
    auto tick = st->tick;
    if (tick) tick();
    if (st->valid && !st->paused && !st->due) schedule(st);
  };
  if (auto& source = refreshSource(); source && source(refresh)) return;
  MainQueue::main().asyncAfter(s->period, std::move(refresh));
}

}  // namespace KivoHost
