// PNG encoding and decoding of RGBA pixels (libpng's simplified interface).
#pragma once

#include <cstdint>
#include <vector>

#include "kivo/base/result.h"

namespace kivo {

struct rgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // 4 bytes a pixel, rows from the top
};

// Encodes width × height pixels of 4 bytes each. Pixels shorter than the
// size says, or a size that is not positive, are refused before libpng
// reads anything.
Result<std::vector<uint8_t>> encodePNG(const std::vector<uint8_t>& rgba, int width, int height);

// Decodes a PNG of any colour type into straight (not premultiplied) RGBA.
Result<rgbaImage> decodePNG(const std::vector<uint8_t>& png);

}  // namespace kivo
