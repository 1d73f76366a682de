// Saved page states, download names, script wrappers, document messages
// and the per-window secret.
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "kivo/base/fatal.h"
#include "kivo/base/quote.h"
#include "kivo/base/random.h"
#include "kivo/window/page_internal.h"

namespace kivo {

namespace {

constexpr std::string_view sessionMagic = "kivo-session";
constexpr uint8_t sessionVersion = 1;

}  // namespace

std::vector<uint8_t> encodeSessionState(const sessionState& s) {
  std::vector<uint8_t> out(sessionMagic.begin(), sessionMagic.end());
  out.push_back(sessionVersion);
  out.insert(out.end(), s.platform.begin(), s.platform.end());
  out.push_back(0);
  out.insert(out.end(), s.url.begin(), s.url.end());
  out.push_back(0);
  out.insert(out.end(), s.state.begin(), s.state.end());
  return out;
}

std::optional<sessionState> decodeSessionState(const std::vector<uint8_t>& bytes) {
  size_t pos = 0;
  auto remaining = [&] { return bytes.size() - pos; };
  if (remaining() < sessionMagic.size() + 1) return std::nullopt;
  if (std::memcmp(bytes.data(), sessionMagic.data(), sessionMagic.size()) != 0) return std::nullopt;
  pos += sessionMagic.size();
  if (bytes[pos++] != sessionVersion) return std::nullopt;
  // Each text runs to the next zero byte, which must be there.
  auto text = [&]() -> std::optional<std::string> {
    const uint8_t* start = bytes.data() + pos;
    const void* zero = std::memchr(start, 0, remaining());
    if (zero == nullptr) return std::nullopt;
    size_t n = static_cast<size_t>(static_cast<const uint8_t*>(zero) - start);
    std::string s(reinterpret_cast<const char*>(start), n);
    pos += n + 1;
    return s;
  };
  sessionState s;
  auto platform = text();
  if (!platform) return std::nullopt;
  auto url = text();
  if (!url) return std::nullopt;
  s.platform = std::move(*platform);
  s.url = std::move(*url);
  s.state.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
  return s;
}

namespace {

// A name's extension ("." and what follows the last dot) when it is short
// enough to keep through shortening; a name that is all extension has none.
size_t extensionAt(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kMaxDownloadExtension)
    return name.size();
  return dot;
}

// `s` cut to at most `n` bytes without splitting a UTF-8 sequence.
std::string_view cutUTF8(std::string_view s, size_t n) {
  if (s.size() <= n) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) n--;
  return s.substr(0, n);
}

// stem + middle + ext in at most kMaxDownloadName bytes: the stem gives way.
std::string fitName(std::string_view stem, std::string_view middle, std::string_view ext) {
  size_t room = kMaxDownloadName - std::min(kMaxDownloadName, middle.size() + ext.size());
  std::string out(cutUTF8(stem, room));
  out += middle;
  out += ext;
  return out;
}

}  // namespace

std::string cleanDownloadName(std::string_view suggested) {
  std::string s(suggested);
  for (char& c : s) {
    if (c == '\\') c = '/';
    // Control characters (a NUL above all, which would end the name the
    // system sees early) are no part of a file name.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  // Rooted and cleaned, so ".." can climb no further than the root.
  std::filesystem::path p = std::filesystem::path("/" + s).lexically_normal();
  std::string name = p.filename().string();
  if (name.empty()) {
    // A path ending in "/" after cleaning: its last real element.
    std::string t = p.string();
    while (t.size() > 1 && t.back() == '/') t.pop_back();
    name = std::filesystem::path(t).filename().string();
  }
  if (name.empty() || name == "/" || name == "." || name == "..") return "download";
  if (name.size() > kMaxDownloadName) {
    size_t dot = extensionAt(name);
    name = fitName(std::string_view(name).substr(0, dot), "", std::string_view(name).substr(dot));
  }
  return name;
}

Result<std::string> createUniqueFile(const std::string& dir, const std::string& name) {
  size_t dot = extensionAt(name);
  std::string stem = name.substr(0, dot);
  std::string ext = name.substr(dot);
  // Numbered names first; when those are all taken, a few random ones.
  constexpr int kNumbered = 100, kRandom = 10;
  for (int n = 1; n <= kNumbered + kRandom; n++) {
    std::string file = n == 1 ? name
                       : n <= kNumbered
                           ? fitName(stem, " (" + std::to_string(n) + ")", ext)
                           : fitName(stem, " (" + RandomText().substr(0, 8) + ")", ext);
    std::string path = (std::filesystem::path(dir) / file).string();
    // Created exclusively: two downloads can never be handed the same file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) {
      return Error::New("kivo: cannot create download file " + Quote(path) + ": " +
                        std::strerror(errno));
    }
  }
  return Error::New("kivo: no free download name for " + Quote(name));
}

namespace {

constexpr std::string_view evalCatch =
    "}catch(e){return JSON.stringify({ok:false,e:String(e&&e.message||e)})}";

}  // namespace

std::string evalExpressionWrapper(std::string_view script) {
  while (!script.empty()) {
    char c = script.back();
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ';') break;
    script.remove_suffix(1);
  }
  std::string out = "try{return JSON.stringify({ok:true,v:await(\n";
  out += script;
  out += "\n)})";
  out += evalCatch;
  return out;
}

std::string evalStatementWrapper(std::string_view script) {
  std::string out = "try{return JSON.stringify({ok:true,v:await(async()=>{\n";
  out += script;
  out += "\n})()})";
  out += evalCatch;
  return out;
}

Result<std::string> decodeEvalResult(std::string_view text) {
  auto unexpected = [&](const std::string& why) {
    return Error::Wrap("kivo: unexpected eval result " + Quote(text) + ": " + why, Error::New(why));
  };
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return unexpected("invalid JSON");
  if (!j.is_object()) return unexpected("not a JSON object");
  auto ok = j.find("ok");
  if (ok == j.end() || !ok->is_boolean()) return unexpected("\"ok\" is not a boolean");
  auto e = j.find("e");
  if (e != j.end() && !e->is_string()) return unexpected("\"e\" is not a string");
  if (ok->get<bool>()) {
    auto v = j.find("v");
    if (v == j.end()) return std::string();
    return v->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  EvalError err{e == j.end() ? std::string() : e->get<std::string>()};
  return err.AsError();
}

std::string findScript(std::string_view text, const FindOptions& options) {
  nlohmann::json opts = nlohmann::json::object();
  opts["matchCase"] = options.MatchCase;
  opts["backward"] = options.Backward;
  opts["next"] = options.FindNext;
  return "window.__kivo.find(" +
         nlohmann::json(std::string(text))
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         ", " + opts.dump() + ")";
}

std::string newSecret() {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  uint8_t raw[26];
  size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fatal(std::string("kivo: no cryptographic random source: ") + std::strerror(errno));
    }
    got += static_cast<size_t>(n);
  }
  std::string out;
  out.reserve(sizeof raw);
  // 256 is a multiple of 32: the low five bits are uniform.
  for (uint8_t b : raw) out += alphabet[b & 31];
  return out;
}

std::string jsonNumber(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace kivo
