// In-process notifications by name, as the platform posts them for the
// keyboard, the locale, the time zone and accessibility settings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KivoHost/Platform/Geometry.h"

namespace KivoHost {

namespace Notifications {
inline constexpr char kKeyboardWillChangeFrame[] = "keyboardWillChangeFrame";
inline constexpr char kKeyboardWillHide[] = "keyboardWillHide";
inline constexpr char kCurrentLocaleDidChange[] = "currentLocaleDidChange";
inline constexpr char kSystemTimeZoneDidChange[] = "systemTimeZoneDidChange";
inline constexpr char kReduceMotionStatusDidChange[] = "reduceMotionStatusDidChange";
}  // namespace Notifications

struct Notification {
  std::string name;
  std::optional<Rect> keyboardFrameEnd;  // keyboard notifications: screen coordinates
};

class NotificationCenter {
 public:
  using Token = uint64_t;
  Token addObserver(const std::string& name, std::function<void(const Notification&)> fn);
  void removeObserver(Token t);
  void post(const Notification& n);

 private:
  struct Entry {
    Token token;
    std::string name;
    std::function<void(const Notification&)> fn;
  };
  std::vector<Entry> entries_;
  Token next_ = 1;
};

}  // namespace KivoHost
