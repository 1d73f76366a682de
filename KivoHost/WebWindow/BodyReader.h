// Reads request bodies off the main thread: one background thread takes
// the streams in turn, so a slow upload never stalls the interface and
// requests never start a thread each.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoHost/Platform/WebView.h"

namespace KivoHost {

struct BodyRead {
  std::vector<uint8_t> body;
  std::optional<std::string> error;  // a read error or a body over the limit
};

// Bodies waiting for the reader at most; one more fails its request at
// once ("too many request bodies are waiting") instead of queueing.
constexpr size_t kMaxBodiesWaiting = 64;

// Opens the stream, reads it to its end in chunks of up to `chunk` bytes
// while it has bytes available, closes it, and hands the outcome to `done`
// on the main queue that was installed at the time of the call.
void ReadBodyInBackground(std::shared_ptr<InputStream> stream, size_t limit, size_t chunk,
                          std::function<void(BodyRead)> done);

}  // namespace KivoHost
