// The backend's file-system watch: the phone's kernel event queue has no
// counterpart here, so the watch runs over inotify.
#include "kivo/internal/inotify/watch.h"
#include "kivo/internal/mobile/backend.h"

namespace kivo::mobile {

Result<std::shared_ptr<platform::FileWatch>> Backend::NewFileWatch(
    std::function<void(const platform::FileWatchNotice&)> notify) {
  auto w = inotify::New(std::move(notify));
  if (!w.ok()) return w.error();
  return std::shared_ptr<platform::FileWatch>(std::move(*w));
}

}  // namespace kivo::mobile
