// The frames of a web view's navigations. The engine's navigation decision
// names no frame; the web-process extension reports, just before the
// engine asks, the navigations a frame's user starts (link activations and
// form submissions) with the frame they come from and the one they target,
// and withdraws a report when the page prevented the navigation. A decision
// takes the matching report: a link's by its address, a form's by its
// address without the query (which the form's fields make); the older
// reports of that kind are stale and go. Navigations nobody reported stay
// the main frame's.
#pragma once

#include <chrono>
#include <deque>
#include <string>

#include "KivoHost/Platform/WebView.h"

typedef struct _WebKitUserMessage WebKitUserMessage;

namespace KivoHost {

class NavigationFrames {
 public:
  static constexpr const char* kMessage = "kivo.navigation-frame";
  // Reports older than this are dropped unused (a link whose navigation the
  // page prevented).
  static constexpr double kReportSeconds = 5;

  // Keeps the report a message carries; false when it is not one.
  bool take(WebKitUserMessage* message);
  // Gives the action the frames of the report that matches it, if any, and
  // whether one matched. `main` is the main frame as the view knows it; a
  // decision for a new window keeps no target frame, and one for this view
  // takes no report of a new window.
  bool apply(NavigationAction& action, const FrameInfo& main, bool newWindow);
  size_t pending() const { return reports_.size(); }

 private:
  struct Report {
    bool form = false;
    FrameInfo source;
    int target = 0;  // 0 the main frame, 1 a sub-frame, 2 a new window
    std::string targetURL;
    std::string url;
    std::chrono::steady_clock::time_point at;
  };
  std::deque<Report> reports_;
};

}  // namespace KivoHost
