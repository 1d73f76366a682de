// The host's end of the C boundary: starts the core, hands it the three host
// callbacks, and sends it events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "KivoHost/Platform/Log.h"

namespace KivoHost {

class CoreLink {
 public:
  CoreLink() = delete;

  using Bytes = std::vector<uint8_t>;
  // Decodes and performs one call of the core, returning its encoded reply
  // or none (the host's call dispatch plugs in here).
  using Dispatch = std::function<std::optional<Bytes>(std::span<const uint8_t>)>;

  // At launch, on the main thread: saves a duplicate of descriptor 2 (the
  // core is about to point descriptor 2 at its log relay), then starts the
  // core with the table of callbacks below.
  static void start();

  // Sends one encoded event and returns the core's reply: none when the core
  // gave no reply, an empty array for an empty one.
  static std::optional<Bytes> ask(std::span<const uint8_t> msg);

  // The performer of calls. Without one, every call answers none.
  static void setDispatch(Dispatch d);

  // Where a readable line for every call and event goes, as it crosses,
  // and one for each reply that comes back; none by default. Lines come
  // from whichever thread sends the message.
  using Trace = std::function<void(const std::string&)>;
  static void setTrace(Trace t);

  // The log handle for relayed lines, made on first use: subsystem is the
  // bundle identifier (or "kivo" without one), category "app".
  static std::shared_ptr<UnifiedLog> log();
  // Where the bundle identifier comes from; empty means none.
  static void setBundleIdentifier(std::function<std::string()> id);

  // The descriptor saved before the core started, -1 until then. (Not named
  // after the C stream, which is a macro.)
  static int32_t savedStderr();
  static void setSavedStderr(int32_t fd);

  // The host table's callbacks.
  static void callCallback(const unsigned char* data, long len, unsigned char** out,
                           unsigned long* outLen);
  static void postCallback();
  static void logCallback(int error, const unsigned char* data, long len);
};

}  // namespace KivoHost
