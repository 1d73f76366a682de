// The display's refresh pacer: calls its target once per refresh while it is
// not paused. Ticks go through the main queue's timer, so under the headless
// model they come on the virtual clock, one period apart.
#pragma once

#include <functional>
#include <memory>

namespace KivoHost {

struct FrameRateRange {
  double minimum = 0, maximum = 0, preferred = 0;
};

class DisplayLink {
 public:
  // The link starts paused.
  DisplayLink(double framesPerSecond, std::function<void()> tick);
  ~DisplayLink();
  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

  bool paused() const;
  // Unpausing schedules the next refresh unless one is already due; pausing
  // lets a due refresh pass without a tick.
  void setPaused(bool p);
  // Stops the link for good; the target is never called again.
  void invalidate();

  double period() const;
  FrameRateRange preferredFrameRateRange;

  // Where refreshes come from. A source takes the function to run at the
  // display's next refresh and returns false when it cannot deliver one
  // (no display yet): the main queue's timer stands in then. None set: the
  // timer, which is what the headless model's virtual clock drives.
  using RefreshSource = std::function<bool(std::function<void()> atRefresh)>;
  static void setRefreshSource(RefreshSource source);

 private:
  struct State;
  static void schedule(const std::shared_ptr<State>& s);
  std::shared_ptr<State> state_;
};

}  // namespace KivoHost
