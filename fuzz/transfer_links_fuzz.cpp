// Links and file lists from outside the app (the clipboard, a drop): the
// input is one payload offered both as a uri-list and, split at its first
// byte 0xFF, as a file list. Every path that comes out must be absolute and
// free of NUL, every link trimmed and no comment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kivo/transfer/transfer.h"

using namespace kivo::transfer;

static void check(const std::vector<std::string>& paths) {
  for (const auto& p : paths) {
    if (p.empty() || p[0] != '/' || p.find('\0') != std::string::npos) abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Buffer all(data, data + size);
  Buffer links = all, files;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF) {
      links.assign(data, data + i);
      files.assign(data + i + 1, data + size);
      break;
    }
  }
  Data onlyLinks({Item({Bytes(URIList, links)})});
  auto urls = onlyLinks.URLs();
  if (!urls.ok()) abort();
  for (const auto& u : *urls) {
    if (u.empty() || u[0] == '#' || u.find('\n') != std::string::npos) abort();
    if (u.front() == ' ' || u.back() == ' ') abort();
  }
  auto viaLinks = onlyLinks.Files();
  if (!viaLinks.ok()) abort();
  check(*viaLinks);

  Data both({Item({Bytes(FileList, files), Bytes(URIList, links)})});
  auto direct = both.Files();
  if (!direct.ok()) abort();
  check(*direct);
  return 0;
}
