// Images of the platform layer: a system symbol by name, or a bitmap decoded
// from encoded bytes (PNG, the one format the host is handed).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace KivoHost {

struct Image {
  std::string symbolName;     // a system image, or empty
  std::vector<uint8_t> data;  // encoded image bytes, or empty
  double scale = 1;
  bool isTemplate = false;  // drawn tinted
  // The decoded bitmap of a data image: pixel size and RGBA rows.
  int width = 0, height = 0;
  std::shared_ptr<const std::vector<uint8_t>> rgba;

  // The system's symbol of that name, or none when the system has no such
  // symbol (or the name is empty).
  static std::optional<Image> systemNamed(const std::string& name);
  // Decodes the bytes; none when they are not an image.
  static std::optional<Image> fromData(const std::vector<uint8_t>& bytes, double scale = 1);
  // The PNG form of a bitmap image; empty for a symbol or on failure.
  std::vector<uint8_t> pngData() const;
};

}  // namespace KivoHost
