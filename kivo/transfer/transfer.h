// Data that moves between the app and the system: clipboard contents and
// dragged or dropped data.
//
// Data is a list of items; each item offers one or more formats (media
// types), and each format's bytes are either given at once or produced by a
// provider on the first read. Everything here is immutable once built, so
// data may be shared and read from any task; a provider runs at most once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kivo/base/error.h"
#include "kivo/base/result.h"

namespace kivo::transfer {

// A media type such as "text/plain"; never empty, never holds NUL, CR or LF.
using Format = std::string;
using Buffer = std::vector<uint8_t>;

inline const Format TextPlain = "text/plain";
inline const Format ImagePNG = "image/png";
inline const Format URIList = "text/uri-list";
inline const Format FileList = "application/x-kivo-file-list";

// "transfer: representation unavailable": the format is absent.
extern const Error ErrFormat;
// "transfer: provider panicked": a provider threw. The error a read returns
// wraps this one: "transfer: provider panicked: <what it threw>".
extern const Error ErrProviderPanic;
// "transfer: provider reads its own representation": a provider asked, on
// its own task, for the bytes it is producing (which would never come).
extern const Error ErrProviderReentrant;

// Produces a representation's bytes on first read. Throwing is caught and
// reported as ErrProviderPanic.
using Provider = std::function<kivo::Result<Buffer>()>;

// Whether f is a usable format.
bool ValidFormat(const Format& f);

// The payload of a representation: eager bytes, or a provider run once.
class value {
 public:
  explicit value(Buffer bytes);
  explicit value(Provider provider);
  // An already settled value (bytes or error), as a snapshot makes it.
  value(Buffer bytes, Error err);

  // The first call runs the provider (concurrent first readers wait for it);
  // every call returns a copy of the stored bytes and the stored error.
  kivo::Result<Buffer> read();
  // Whether the provider has run (always true for eager bytes).
  bool settled();
  // The settled bytes and error; only after settled() is true.
  std::pair<Buffer, Error> settledResult();

 private:
  std::mutex mu;
  std::condition_variable cv;
  enum class state { pending, running, done } st;
  std::thread::id runner;
  Provider provider;
  Buffer bytes;
  Error err;
};

struct Representation {
  Format format;
  std::shared_ptr<transfer::value> value;
};

// A representation holding a copy of bytes. A bad format is fatal:
// "transfer: invalid format".
Representation Bytes(const Format& format, Buffer bytes);
// A representation whose bytes provider produces on the first read. A bad
// format or an empty provider is fatal.
Representation Lazy(const Format& format, Provider provider);

// One copied or dragged thing.
class Item {
 public:
  Item() = default;
  // Formats must be unique and every representation must have a value;
  // otherwise fatal: "transfer: invalid or duplicate representation".
  explicit Item(std::vector<Representation> reps);

  std::vector<Format> Formats() const;
  bool Has(const Format& format) const;
  // The bytes of format (ErrFormat when absent); see value::read.
  kivo::Result<Buffer> Read(const Format& format) const;
  const std::vector<Representation>& Reps() const { return reps; }

 private:
  std::vector<Representation> reps;
};

class Data {
 public:
  Data() = default;
  explicit Data(std::vector<Item> items) : items(std::move(items)) {}

  // One item of text.
  static std::shared_ptr<const Data> Text(const std::string& text);

  std::vector<Item> Items() const { return items; }
  // Every format of every item, each once, in order of first appearance.
  std::vector<Format> Formats() const;
  // The first of formats that the data offers.
  std::optional<Format> Preferred(const std::vector<Format>& formats) const;
  // A copy that shares no unsettled state it could run twice: settled and
  // eager values are copied; a provider that has not run yet stays shared
  // with this data, so it runs once for both.
  Data Snapshot() const;
  // text/plain joins every item's text with "\n"; text/uri-list and the
  // file list join with "\r\n"; any other format comes from the first item
  // that has it. The first read error is returned; no item: ErrFormat.
  kivo::Result<Buffer> Read(const Format& format) const;
  // New data of eager copies of the given formats only; ErrFormat when no
  // item keeps a representation.
  kivo::Result<Data> Materialize(const std::vector<Format>& formats) const;
  // The links of text/uri-list: trimmed lines, without blanks and comments.
  kivo::Result<std::vector<std::string>> URLs() const;
  // The local paths of the file list (or, without one, of the links).
  kivo::Result<std::vector<std::string>> Files() const;

 private:
  std::vector<Item> items;
};

using Operation = uint8_t;
inline constexpr Operation OpCopy = 1;
inline constexpr Operation OpMove = 2;

// The copy and move bits of op; the empty operation counts as copy.
Operation Allowed(Operation op);

struct Point {
  int X = 0;
  int Y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Offer {
  std::vector<Format> Formats;
  Operation Operations = 0;
  Operation Suggested = 0;

  std::optional<Format> Preferred(const std::vector<Format>& formats) const;
};

struct Result {
  transfer::Operation Operation = 0;  // what was performed; 0 for none
  bool Canceled = false;
  bool Escaped = false;
  transfer::Point Point;
  Error Err;
};

struct DragOptions {
  transfer::Operation Operations = 0;
  std::shared_ptr<const Buffer> Preview;  // a PNG, optional
  transfer::Point Hotspot;
  std::function<void(const Result&)> Done;
};

// The path of a local "file" URL: the scheme in any case, an empty or
// "localhost" host, no user or port, the path percent-decoded and absolute;
// none for anything else, including a URL with a %00.
std::optional<std::string> LocalPath(const std::string& url);
// The paths of the lines of a file list that are local "file" URLs.
std::vector<std::string> FilePaths(const std::vector<std::string>& lines);
// Splits text into lines at "\n", a "\r\n" counting as one break.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace kivo::transfer
