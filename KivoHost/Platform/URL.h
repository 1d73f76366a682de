// An absolute URL as the platform's URL type holds it: parsed once (RFC
// 3986, with a scheme), kept as its absolute text. Only what the host reads
// is exposed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KivoHost {

class URL {
 public:
  // An absolute URL, or none for any other text.
  static std::optional<URL> Parse(std::string_view text);
  // A file URL for an absolute path; directories end in a slash.
  static URL fileURL(const std::string& path, bool isDirectory = false);

  const std::string& absoluteString() const { return text_; }
  // The scheme in lower case.
  const std::string& scheme() const { return scheme_; }
  bool isFileURL() const { return scheme_ == "file"; }
  // The file-system path of a file URL (percent-decoded), without a
  // trailing slash; empty for other URLs.
  const std::string& path() const { return path_; }
  bool hasDirectoryPath() const { return directory_; }
  // The URL of the folder that holds this one's last path segment
  // ("file:///a/b/c.html" gives "file:///a/b/").
  URL deletingLastPathComponent() const;

  // Opens the sandbox to an item the user picked outside the app; the
  // platform layer keeps the list of items so opened.
  bool startAccessingSecurityScopedResource() const;
  static const std::vector<std::string>& securityScopedAccesses();

  bool operator==(const URL& o) const { return text_ == o.text_; }

 private:
  std::string text_;
  std::string scheme_;
  std::string path_;
  bool directory_ = false;
};

}  // namespace KivoHost
