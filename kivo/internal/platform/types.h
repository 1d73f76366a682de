// The names every record of the backend seam shares: byte and header types,
// time, transfer data, numbers whose meaning the core and the backend share,
// and the interfaces that records refer to.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kivo::transfer {
// Transfer data lives in its own package; the seam only passes it through,
// so it needs the names alone. Data keeps its items private (a class); Offer
// and Result are plain records (structs).
class Data;
struct Offer;
struct Result;
}  // namespace kivo::transfer

namespace kivo::platform {

class Window;
class WebView;
class Tray;
class DataStore;
class SchemeResponder;
class TextInputClient;

using Bytes = std::vector<uint8_t>;
using Header = std::map<std::string, std::vector<std::string>>;
// Time spans and points in time as the seam carries them.
using Duration = std::chrono::nanoseconds;
using Time = std::chrono::system_clock::time_point;

// A transfer format is a media type text ("text/plain", "image/png").
using TransferFormat = std::string;
// A transfer operation bit set: 1 copy, 2 move.
using TransferOperation = uint8_t;
using TransferDataPtr = std::shared_ptr<const transfer::Data>;

// Numbers whose meaning the core and the backend share.
using CaptureKind = int;
using CaptureState = int;
using PointerAccuracy = uint8_t;
using PointerKind = uint8_t;
using Cursor = uint8_t;
using MediaCommand = uint32_t;
using FileWatchKind = uint8_t;
using SurfaceEventKind = uint8_t;
using AccessActionKind = uint8_t;
using BadgeAlignment = std::string;
using BadgeShape = std::string;

}  // namespace kivo::platform
