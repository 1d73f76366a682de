/*
 * Keeps a list of live layers and gives them their pixels: setContents checks the image, packs a
 * copy, bumps the generation, then calls the shared presenter, if set.
 */
#include "KivoHost/Platform/DrawingLayer.h"

#include <algorithm>
#include <cstring>

namespace KivoHost {

namespace {
// Allocated once and never freed, so a layer destroyed during static destruction can still take
// itself out.
std::vector<DrawingLayer*>& layers() {
  static auto* all = new std::vector<DrawingLayer*>;
  return *all;
}
std::function<void(DrawingLayer&)>& presenter() {
  static auto* p = new std::function<void(DrawingLayer&)>;
  return *p;
}
}  // namespace

DrawingLayer::DrawingLayer() { layers().push_back(this); }

DrawingLayer::~DrawingLayer() {
  auto& all = layers();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

std::shared_ptr<DrawingLayer> DrawingLayer::FromHandle(uintptr_t handle) {
  return std::dynamic_pointer_cast<DrawingLayer>(View::FromAddress(handle));
}

const std::vector<DrawingLayer*>& DrawingLayer::live() { return layers(); }

void DrawingLayer::setPresenter(std::function<void(DrawingLayer&)> p) {
  presenter() = std::move(p);
}

bool DrawingLayer::setContents(int width, int height, const uint8_t* rgba, size_t stride) {
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return false;
  const size_t row = static_cast<size_t>(width) * 4;
  const bool any = width > 0 && height > 0;
  // With a zero side this check is skipped and the contents become empty, so null pixels are
  // accepted then.
  if (any && (!rgba || stride < row)) return false;
  Contents next;
  if (any) {
    next.width = width;
    next.height = height;
    next.rgba.resize(row * static_cast<size_t>(height));
    // Source rows may be padded: at width 3 and stride 16, 12 bytes are copied per row.
    for (int y = 0; y < height; y++)
      std::memcpy(next.rgba.data() + row * static_cast<size_t>(y),
                  rgba + stride * static_cast<size_t>(y), row);
  }
  contents_ = std::move(next);
  generation_++;
  if (auto& p = presenter()) p(*this);
  return true;
}

}  // namespace KivoHost
