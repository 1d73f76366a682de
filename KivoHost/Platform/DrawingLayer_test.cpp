// Frames handed to a drawing layer, and where display-link refreshes come
// from when the platform has a refresh source of its own.
#include "KivoHost/Platform/DrawingLayer.h"

#include <gtest/gtest.h>

#include <vector>

#include "KivoHost/Platform/DisplayLink.h"
#include "KivoHost/Platform/Sim/SimApplication.h"

namespace KivoHost {
namespace {

TEST(DrawingLayer, KeepsWellFormedFramesAndRefusesTheRest) {
  auto layer = std::make_shared<DrawingLayer>();
  EXPECT_EQ(DrawingLayer::FromHandle(reinterpret_cast<uintptr_t>(static_cast<View*>(layer.get()))),
            layer);
  auto plain = std::make_shared<View>();
  EXPECT_EQ(DrawingLayer::FromHandle(reinterpret_cast<uintptr_t>(plain.get())), nullptr);

  // Two rows of two pixels, six bytes of padding after each row.
  std::vector<uint8_t> px(2 * 14);
  for (size_t i = 0; i < px.size(); i++) px[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(layer->setContents(2, 2, px.data(), 14));
  EXPECT_EQ(layer->contents().width, 2);
  EXPECT_EQ(layer->contents().rgba,
            (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 14, 15, 16, 17, 18, 19, 20, 21}));
  const uint64_t kept = layer->generation();
  struct {
    int w, h;
    const uint8_t* p;
    size_t stride;
  } refused[] = {
      {2, 2, px.data(), 7},                                  // a row is 8 bytes
      {2, 2, nullptr, 8},                                    // no pixels
      {-1, 2, px.data(), 8},                                 // a negative size
      {DrawingLayer::kMaxSide + 1, 1, px.data(), 1u << 20},  // too wide
  };
  for (const auto& r : refused) {
    EXPECT_FALSE(layer->setContents(r.w, r.h, r.p, r.stride)) << r.w << "x" << r.h;
    EXPECT_EQ(layer->generation(), kept);
    EXPECT_EQ(layer->contents().height, 2);
  }
  // An empty frame clears the layer, pixels or not.
  int presented = 0;
  DrawingLayer::setPresenter([&](DrawingLayer& l) {
    EXPECT_EQ(&l, layer.get());
    presented++;
  });
  EXPECT_TRUE(layer->setContents(0, 5, nullptr, 0));
  DrawingLayer::setPresenter(nullptr);
  EXPECT_EQ(presented, 1);
  EXPECT_TRUE(layer->contents().rgba.empty());
  EXPECT_GT(layer->generation(), kept);
}

TEST(DisplayLinkRefresh, ComesFromTheSourceOrElseTheTimer) {
  SimApplication app;
  std::vector<std::function<void()>> waiting;
  bool accept = true;
  DisplayLink::setRefreshSource([&](std::function<void()> f) {
    if (!accept) return false;
    waiting.push_back(std::move(f));
    return true;
  });
  int ticks = 0;
  DisplayLink link(60, [&] { ticks++; });
  link.setPaused(false);
  link.setPaused(false);  // already due: not a second refresh
  ASSERT_EQ(waiting.size(), 1u);
  app.queue().advance(1);
  EXPECT_EQ(ticks, 0);  // the timer is not used while the source serves
  waiting[0]();
  EXPECT_EQ(ticks, 1);
  ASSERT_EQ(waiting.size(), 2u);  // still running: the next refresh is asked for
  link.setPaused(true);
  waiting[1]();
  EXPECT_EQ(ticks, 1);
  // A source that cannot serve (no window on screen) leaves it to the timer.
  accept = false;
  link.setPaused(false);
  app.queue().advance(1.0 / 60);
  EXPECT_EQ(ticks, 2);
  link.invalidate();
  DisplayLink::setRefreshSource(nullptr);
}

}  // namespace
}  // namespace KivoHost
