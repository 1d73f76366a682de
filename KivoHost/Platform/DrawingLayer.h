// The layer a core-drawn surface paints into. The core knows it only by its
// address (the surface's handle) and hands it finished frames: premultiplied
// RGBA pixels, rows from the top. The platform shows the latest frame at the
// layer's place on screen; the headless model just keeps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KivoHost/Platform/View.h"

namespace KivoHost {

class DrawingLayer : public View {
 public:
  // Larger frames are refused: no surface is that big, and the sizes come
  // from outside the host.
  static constexpr int kMaxSide = 16384;

  struct Contents {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width × height × 4 bytes
  };

  DrawingLayer();
  ~DrawingLayer() override;

  // The live layer at this handle, or null.
  static std::shared_ptr<DrawingLayer> FromHandle(uintptr_t handle);

  // Copies a frame of width × height pixels whose rows lie `stride` bytes
  // apart. False, with the contents unchanged, for a size out of range, a
  // stride shorter than a row, or no pixels for a frame that has some.
  // A 0 × 0 frame clears the layer.
  bool setContents(int width, int height, const uint8_t* rgba, size_t stride);
  const Contents& contents() const { return contents_; }
  // Counts the frames set, so that a presenter knows when to show again.
  uint64_t generation() const { return generation_; }

  // Every live layer, oldest first (for the platform that shows them).
  static const std::vector<DrawingLayer*>& live();
  // Called after every new frame of any layer (the platform queues a redraw).
  static void setPresenter(std::function<void(DrawingLayer&)> presenter);

 private:
  Contents contents_;
  uint64_t generation_ = 0;
};

}  // namespace KivoHost
