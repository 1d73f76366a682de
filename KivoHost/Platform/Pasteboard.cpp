/*
 * Builds the text and image conveniences on the two virtual calls, items() and setItems(), so an
 * implementation supplies only raw typed bytes.
 */
#include "KivoHost/Platform/Pasteboard.h"

namespace KivoHost {

bool Pasteboard::hasStrings() const { return string().has_value(); }

std::optional<std::string> Pasteboard::string() const {
  for (const auto& item : items()) {
    auto it = item.find(kPasteboardTypeText);
    // Bytes are copied as they are; an empty text still counts, so hasStrings() is then true.
    if (it != item.end()) return std::string(it->second.begin(), it->second.end());
  }
  return std::nullopt;
}

void Pasteboard::setString(const std::string& s) {
  setItems({Item{{kPasteboardTypeText, std::vector<uint8_t>(s.begin(), s.end())}}});
}

// Decodes the picture just to answer, so it costs as much as image().
bool Pasteboard::hasImages() const { return image().has_value(); }

std::optional<Image> Pasteboard::image() const {
  for (const auto& item : items()) {
    auto it = item.find(kPasteboardTypePNG);
    if (it == item.end()) continue;
    if (auto img = Image::fromData(it->second)) return img;
  }
  return std::nullopt;
}

void Pasteboard::setImage(const Image& image) {
  std::vector<uint8_t> png = image.pngData();
  // A picture with no PNG form sets an empty item list instead of an item without bytes.
  if (png.empty()) {
    setItems({});
    return;
  }
  setItems({Item{{kPasteboardTypePNG, std::move(png)}}});
}

}  // namespace KivoHost
