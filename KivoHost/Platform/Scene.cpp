/*
 * Keeps a window scene's geometry, traits and windows. Orientations are bit masks: a request is
 * narrowed to what the app declares, and the chosen bit then decides how screenBounds() reports
 * the screen.
 */
#include "KivoHost/Platform/Scene.h"

#include <algorithm>

#include "KivoHost/Platform/Device.h"
#include "KivoHost/Platform/View.h"
#include "KivoHost/Platform/ViewController.h"

namespace KivoHost {

// A missing key and a value of another type both give none.
std::optional<int64_t> UserInfoInt(const UserInfo& info, const std::string& key) {
  auto it = info.find(key);
  if (it == info.end()) return std::nullopt;
  if (auto* v = std::get_if<int64_t>(&it->second)) return *v;
  return std::nullopt;
}

WindowScene::WindowScene(std::shared_ptr<SceneSession> session, Rect screenBounds,
                         double screenScale, EdgeInsets safeArea, TraitCollection traits)
    : session_(std::move(session)),
      screenBounds_(screenBounds),
      screenScale_(screenScale),
      safeArea_(safeArea),
      traits_(traits) {}

Rect WindowScene::screenBounds() const {
  if (!(orientation_ & OrientationLandscape)) return screenBounds_;
  // Landscape puts the longer side first: a 390 by 844 screen is reported as 844 by 390.
  double longer = std::max(screenBounds_.width, screenBounds_.height);
  double shorter = std::min(screenBounds_.width, screenBounds_.height);
  return {screenBounds_.x, screenBounds_.y, longer, shorter};
}

std::vector<std::shared_ptr<Window>> WindowScene::windows() const {
  std::vector<std::shared_ptr<Window>> out;
  for (auto& w : windows_) {
    // Windows are held weakly; those already destroyed are left out.
    if (auto s = w.lock()) out.push_back(s);
  }
  return out;
}

void WindowScene::setTraits(const TraitCollection& t) {
  TraitCollection old = traits_;
  // Stored before the windows are told, so one that asks the scene sees the new traits.
  traits_ = t;
  for (auto& w : windows()) w->traitsChanged(old);
}

void WindowScene::requestGeometryUpdate(unsigned orientations,
                                        std::function<void(const std::string&)> errorHandler) {
  if (recordGeometryRequests) geometryRequests_.push_back(orientations);
  unsigned declared = System::Installed() ? System::Shared().mainBundle().declaredOrientations
                                          : static_cast<unsigned>(OrientationAll);
  unsigned allowed = orientations & declared;
  // A preset refusal takes precedence, even over a request that could be met.
  std::string refusal = refuseGeometryUpdates;
  if (refusal.empty() && allowed == 0)
    refusal = "None of the requested orientations are supported by the app";
  if (!refusal.empty()) {
    if (errorHandler) errorHandler(refusal);
    return;
  }
  if (allowed & orientation_) return;  // already in one of them
  // The order is the preference when several are allowed: from portrait, a request for both
  // landscape sides turns to LandscapeRight.
  for (unsigned o : {OrientationPortrait, OrientationLandscapeRight, OrientationLandscapeLeft,
                     OrientationPortraitUpsideDown}) {
    if (allowed & o) {
      orientation_ = o;
      return;
    }
  }
}

}  // namespace KivoHost
