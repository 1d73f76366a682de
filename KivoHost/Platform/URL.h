// An absolute URL as the platform's URL type holds it: parsed once, kept as
// its absolute text. Only what the host reads is exposed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace KivoHost {

class URL {
 public:
  // An absolute URL (RFC 3986, with a scheme), or none for any other text.
  static std::optional<URL> Parse(std::string_view text);

  const std::string& absoluteString() const { return text_; }
  // The scheme in lower case.
  const std::string& scheme() const { return scheme_; }
  bool isFileURL() const { return scheme_ == "file"; }
  // The URL of the folder that holds this one's last path segment
  // ("file:///a/b/c.html" gives "file:///a/b/").
  URL deletingLastPathComponent() const;

  bool operator==(const URL& o) const { return text_ == o.text_; }

 private:
  std::string text_;
  std::string scheme_;
};

}  // namespace KivoHost
