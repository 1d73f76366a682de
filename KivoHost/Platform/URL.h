// Uniform resource locators as the platform's URL objects hold them: an
// absolute reference with a scheme, parsed strictly (RFC 3986).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace KivoHost {

class URL {
 public:
  // None when the text is not an absolute URL.
  static std::optional<URL> parse(const std::string& text);
  // A file URL for an absolute path; directories end in a slash.
  static URL fileURL(const std::string& path, bool isDirectory = false);

  const std::string& absoluteString() const { return text_; }
  const std::string& scheme() const { return scheme_; }
  bool isFileURL() const { return scheme_ == "file"; }
  // The file-system path of a file URL (percent-decoded), without a
  // trailing slash; empty for other URLs.
  const std::string& path() const { return path_; }
  bool hasDirectoryPath() const { return directory_; }

  // Opens the sandbox to an item the user picked outside the app; the
  // platform layer keeps the list of items so opened.
  bool startAccessingSecurityScopedResource() const;
  static const std::vector<std::string>& securityScopedAccesses();

  bool operator==(const URL& o) const { return text_ == o.text_; }

 private:
  std::string text_, scheme_, path_;
  bool directory_ = false;
};

}  // namespace KivoHost
