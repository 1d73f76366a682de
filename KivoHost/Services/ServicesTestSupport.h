// Helpers for the dialog and service tests: calls encoded as the core
// writes them, events read back, and a real PNG to hand around.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "KivoHost/App/HostTestFixture.h"
#include "KivoHost/Platform/Image.h"
#include "KivoHost/Platform/Modal.h"
#include "KivoHost/Wire/WireCodec.h"

namespace KivoHost::testing {

// A w×h picture of one colour, encoded by libpng.
inline std::vector<uint8_t> SolidPNG(int w, int h, uint32_t rgba) {
  Image img;
  img.width = w;
  img.height = h;
  auto px = std::make_shared<std::vector<uint8_t>>();
  for (int i = 0; i < w * h; ++i) {
    for (int s : {24, 16, 8, 0}) px->push_back(static_cast<uint8_t>(rgba >> s));
  }
  img.rgba = px;
  return img.pngData();
}

// The event's fields after its opcode.
inline WireReader Fields(const Bytes& e) {
  return WireReader(std::span<const uint8_t>(e).subspan(1));
}

struct FilesResult {
  int64_t req;
  std::vector<std::string> paths;
  std::string error;
};

inline FilesResult DecodeFiles(const Bytes& e) {
  auto r = Fields(e);
  FilesResult f;
  f.req = r.int64();
  f.paths = r.strings();
  f.error = r.string();
  return f;
}

class ServicesFixture : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    scene = mainScene();
  }

  SimSystem& sys() { return app->system(); }

  // What the presenter shows now, when it is of type T.
  template <class T>
  std::shared_ptr<T> shown() {
    return std::dynamic_pointer_cast<T>(host()->root->presentedViewController());
  }

  // Lets every presentation under way finish.
  void finishTransitions() { app->queue().advance(1); }

  std::shared_ptr<WindowScene> scene;
};

}  // namespace KivoHost::testing
