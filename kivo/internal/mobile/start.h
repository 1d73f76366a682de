// The start of the core: its output relayed to the host's log, the host's
// time zone, then the product's main function on the core's main thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "kivo/internal/mobile/host.h"

namespace kivo::mobile {

// Behind kivo_start once the table is stored: relays descriptors 1 and 2,
// asks the time zone with callHere, starts the product's main function.
// Without a registered product main it logs kNoProductMain to the host's
// log (as standard error) instead.
void start();

inline constexpr std::string_view kNoProductMain =
    "kivo: no product main function is registered (KIVO_PRODUCT_MAIN in a source file linked "
    "into the executable); nothing will call App.Run";

// True for the bracketed diagnostics that embedded browser engines print
// ("[pid:time:ERROR:file.cc(12)] ..."), which are not relayed.
bool chromiumLine(std::string_view line);

// Points descriptor `fd` at a new pipe and starts a task that relays what is
// written there, line by line, to the host's log with the flag `error`.
// Leaves `fd` alone (and returns false) when the pipe cannot be set up.
bool redirectOutput(int fd, int error);

// Reads `fd` until end of file and hands each line (without its newline, a
// carriage return before the newline dropped) to `line`; a last line without
// a newline is handed over at the end. Lines are buffered from 4096 bytes up
// to 1 MiB: a longer line is handed over as its first 1 MiB and the rest of
// it, up to its newline, is read and discarded, so that writers never block
// on a full pipe and later lines still arrive.
void relayLines(int fd, const std::function<void(std::string_view)>& line);

inline constexpr size_t kRelayLineMax = 1 << 20;

// Asks the host for its time zone (call TimeZone, directly on this thread)
// and makes it the local zone when the core can load it.
void askTimeZone(host& h);

// Makes `zone` the local time zone when it names a zone file below
// /usr/share/zoneinfo that ICU knows too; returns false and changes nothing
// otherwise (empty, unknown, not a zone file, or a name that would leave
// that folder). The zone becomes the core's (localZone) and ICU's default
// zone; the environment is left alone, since other threads may read it
// at any time, so the C library's localtime keeps the zone the process
// started with.
bool setLocalZone(std::string_view zone);
// The zone set last by setLocalZone; empty before.
std::string localZone();

}  // namespace kivo::mobile
