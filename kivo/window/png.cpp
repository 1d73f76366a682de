/*
 * Converts raw RGBA pixels to PNG bytes and back, entirely in memory. Both directions run the
 * dimensions through one size helper, whose zero result means the size is unusable, before any
 * pixels are converted. A libpng failure becomes an Error, with its message copied out of the
 * png_image before that image is freed.
 */
#include "kivo/window/png.h"

#include <png.h>

#include <cstring>
#include <limits>
#include <string>

namespace kivo {

namespace {

// Bytes for width × height pixels, or 0 when that does not fit.
size_t rgbaSize(int width, int height) {
  // Negative values must stop here, since the casts below would turn them into huge sizes. A 2 × 3
  // image gives 6 pixels and then 24 bytes.
  if (width <= 0 || height <= 0) return 0;
  size_t n = 0;
  if (__builtin_mul_overflow(static_cast<size_t>(width), static_cast<size_t>(height), &n) ||
      __builtin_mul_overflow(n, size_t{4}, &n))
    return 0;
  return n;
}

// libpng keeps its row stride in a signed int.
constexpr int kMaxWidth = std::numeric_limits<int>::max() / 4;

}  // namespace

Result<std::vector<uint8_t>> encodePNG(const std::vector<uint8_t>& rgba, int width, int height) {
  size_t need = rgbaSize(width, height);
  if (need == 0 || width > kMaxWidth)
    return Error::New("kivo: cannot encode an image without size");
  if (rgba.size() < need) {
    return Error::New("kivo: the image has " + std::to_string(rgba.size()) + " bytes of pixels, " +
                      std::to_string(need) + " needed");
  }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(width);
  img.height = static_cast<png_uint_32>(height);
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only computes the size needed; the second call does the writing.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
    std::string why = img.message;
    png_image_free(&img);
    return Error::New("kivo: cannot encode PNG: " + why);
  }
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
    std::string why = img.message;
    png_image_free(&img);
    return Error::New("kivo: cannot encode PNG: " + why);
  }
  // The second call sets size to the bytes actually written, so the vector is trimmed to match.
  out.resize(size);
  return out;
}

Result<rgbaImage> decodePNG(const std::vector<uint8_t>& png) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (png.empty() || !png_image_begin_read_from_memory(&img, png.data(), png.size())) {
    std::string why = png.empty() ? "no data" : img.message;
    png_image_free(&img);
    return Error::New("kivo: cannot decode PNG: " + why);
  }
  // Set after the header read, which fills in the file's own format, so that the final read
  // converts to RGBA.
  img.format = PNG_FORMAT_RGBA;
  rgbaImage out;
  // A width or height beyond int turns negative in the cast, so rgbaSize gives 0 and the image is
  // refused before the pixels are allocated.
  size_t need = rgbaSize(static_cast<int>(img.width), static_cast<int>(img.height));
  if (need == 0 || img.width > static_cast<png_uint_32>(kMaxWidth) ||
      img.height > static_cast<png_uint_32>(std::numeric_limits<int>::max())) {
    png_image_free(&img);
    return Error::New("kivo: cannot decode PNG: unsupported size");
  }
  out.width = static_cast<int>(img.width);
  out.height = static_cast<int>(img.height);
  out.pixels.resize(need);
  if (!png_image_finish_read(&img, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string why = img.message;
    png_image_free(&img);
    return Error::New("kivo: cannot decode PNG: " + why);
  }
  return out;
}

}  // namespace kivo
