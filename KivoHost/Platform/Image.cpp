#include "KivoHost/Platform/Image.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace KivoHost {

namespace {
// The symbols the system ships that the product's bars and tabs use; a name
// outside the set has no image, as on the device for an unknown symbol.
constexpr std::array<std::string_view, 24> kSymbols = {
    "arrow.clockwise",
    "arrow.left",
    "arrow.right",
    "bell",
    "bookmark",
    "gear",
    "gearshape",
    "heart",
    "house",
    "info.circle",
    "magnifyingglass",
    "minus",
    "ellipsis",
    "ellipsis.circle",
    "pencil",
    "person",
    "play.fill",
    "plus",
    "square.and.arrow.up",
    "star",
    "star.fill",
    "trash",
    "xmark",
    "pause.fill",
};
}  // namespace

std::optional<Image> Image::systemNamed(const std::string& name) {
  if (std::find(kSymbols.begin(), kSymbols.end(), name) == kSymbols.end()) return std::nullopt;
  Image i;
  i.symbolName = name;
  return i;
}

std::optional<Image> Image::fromData(const std::vector<uint8_t>& bytes, double scale) {
  if (bytes.empty()) return std::nullopt;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return std::nullopt;
  img.format = PNG_FORMAT_RGBA;
  // A bitmap larger than this is not an icon or a clipboard picture we keep.
  if (img.width == 0 || img.height == 0 || img.width > 16384 || img.height > 16384 ||
      static_cast<uint64_t>(img.width) * img.height > (64u << 20) / 4) {
    png_image_free(&img);
    return std::nullopt;
  }
  auto pixels = std::make_shared<std::vector<uint8_t>>(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, pixels->data(), 0, nullptr)) {
    png_image_free(&img);
    return std::nullopt;
  }
  Image i;
  i.data = bytes;
  i.scale = scale;
  i.width = static_cast<int>(img.width);
  i.height = static_cast<int>(img.height);
  i.rgba = std::move(pixels);
  return i;
}

std::vector<uint8_t> Image::pngData() const {
  if (!rgba || width <= 0 || height <= 0) return {};
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(width);
  img.height = static_cast<png_uint_32>(height);
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(img, size, 0, rgba->data(), 0, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgba->data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

}  // namespace KivoHost
