// Actions and the buttons of a navigation bar.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "KivoHost/Platform/Image.h"

namespace KivoHost {

// A titled action with the handler the system calls when it is chosen.
struct Action {
  std::string title;
  std::optional<Image> image;
  std::function<void()> handler;
};

class BarButtonItem {
 public:
  explicit BarButtonItem(Action primary) : primaryAction(std::move(primary)) {}
  Action primaryAction;
  std::optional<Image> image;
  std::string accessibilityLabel;

  // The user taps the button.
  void tap() const {
    if (primaryAction.handler) primaryAction.handler();
  }
};

}  // namespace KivoHost
