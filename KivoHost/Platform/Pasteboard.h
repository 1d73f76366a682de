// The general pasteboard: a list of items, each offering its content in one
// or more types (uniform type identifiers), with the text and image
// conveniences the host uses.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KivoHost/Platform/Image.h"

namespace KivoHost {

inline constexpr char kPasteboardTypeText[] = "public.utf8-plain-text";
inline constexpr char kPasteboardTypePNG[] = "public.png";

class Pasteboard {
 public:
  using Item = std::map<std::string, std::vector<uint8_t>>;  // type -> bytes
  virtual ~Pasteboard() = default;

  virtual std::vector<Item> items() const = 0;
  virtual void setItems(std::vector<Item> items) = 0;

  bool hasStrings() const;
  // The first item's text, if one offers text.
  std::optional<std::string> string() const;
  void setString(const std::string& s);
  bool hasImages() const;
  // The first item's picture that decodes, if any.
  std::optional<Image> image() const;
  // A picture goes on the pasteboard in its PNG form.
  void setImage(const Image& image);
};

}  // namespace KivoHost
