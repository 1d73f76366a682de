/*
 * Turns an encoded message into one line of text by walking a signature beside a reader over the
 * bytes. The opcode comes first and picks the record's name and signature; the parts of the
 * signature, such as ID:i, then say what to read next and how to print it. One reader holds the
 * position through all these steps, so opcode and fields must be read in wire order. Calls and
 * events share this path and differ in their lookup functions. Replies are shown as plain hex,
 * with no lookup.
 */
#include "KivoHost/App/Trace.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "KivoHost/Wire/Calls.h"
#include "KivoHost/Wire/Events.h"
#include "KivoHost/Wire/Signatures.h"
#include "KivoHost/Wire/WireCodec.h"

namespace KivoHost {

namespace {

constexpr size_t kTextShown = 72;

// Shows at most the given number of bytes, two digits each; the dots appear when bytes were left
// out.
std::string hex(std::span<const uint8_t> b, size_t most) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < b.size() && i < most; i++) {
    out += digits[b[i] >> 4];
    out += digits[b[i] & 15];
  }
  if (b.size() > most) out += "...";
  return out;
}

// A text in double quotes, control bytes escaped, cut at kTextShown bytes
// with its full length given.
std::string text(std::string_view s) {
  std::string out = "\"";
  size_t n = s.size() > kTextShown ? kTextShown : s.size();
  for (size_t i = 0; i < n; i++) {
    // Unsigned, so that bytes from 0x80 up do not turn negative where char is signed and pass for
    // control bytes below 0x20.
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  if (s.size() > n) out += "...(" + std::to_string(s.size()) + " bytes)";
  return out;
}

// Colours travel as plain integers with no type letter of their own, so the field's name decides
// whether the number is printed as hex.
bool isColour(std::string_view name) {
  return name == "Background" || name == "Color" || name == "color" || name == "Tint";
}

// Takes the signature apart at its spaces. Each part must be a name, a colon and a type letter;
// the letter decides how many bytes the reader consumes, so a wrong one would shift the fields
// after it.
std::string fields(std::string_view sig, WireReader& r) {
  std::string out;
  while (!sig.empty()) {
    size_t sp = sig.find(' ');
    std::string_view part = sig.substr(0, sp);
    sig = sp == std::string_view::npos ? std::string_view() : sig.substr(sp + 1);
    size_t colon = part.find(':');
    std::string_view name = part.substr(0, colon);
    char type = part[colon + 1];
    out += ' ';
    out += name;
    out += '=';
    switch (type) {
      case 'i': {
        int64_t v = r.int64();
        char buf[32];
        if (isColour(name)) {
          // The mask keeps the low 32 bits, which also drops the sign extension of a negative
          // value: -1 prints as 0xFFFFFFFF.
          std::snprintf(buf, sizeof buf, "0x%08" PRIX64, static_cast<uint64_t>(v) & 0xFFFFFFFFu);
        } else {
          std::snprintf(buf, sizeof buf, "%" PRId64, v);
        }
        out += buf;
        break;
      }
      case 'b':
        out += r.boolean() ? "true" : "false";
        break;
      case 'f': {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%g", r.float64());
        out += buf;
        break;
      }
      case 's':
        out += text(r.string());
        break;
      case 'y': {
        Bytes b = r.bytes();
        out += std::to_string(b.size()) + "B";
        // The bytes 01 02 03 print as 3B:010203; past eight bytes the hex is cut but the count
        // stays the full one.
        if (!b.empty()) out += ":" + hex(b, 8);
        break;
      }
      case 'S': {
        out += '[';
        bool first = true;
        for (const std::string& s : r.strings()) {
          if (!first) out += ", ";
          first = false;
          out += text(s);
        }
        out += ']';
        break;
      }
      case 'F': {
        out += '[';
        bool first = true;
        for (double d : r.floats()) {
          char buf[40];
          std::snprintf(buf, sizeof buf, first ? "%g" : ", %g", d);
          out += buf;
          first = false;
        }
        out += ']';
        break;
      }
      default:
        // With an unknown letter the field's length is unknown too, so nothing after it can be
        // read and the line ends here.
        return out + "?";
    }
  }
  if (r.remaining() > 0) out += " (+" + std::to_string(r.remaining()) + " bytes)";
  return out;
}

std::string describe(std::span<const uint8_t> msg, const char* kind,
                     std::string_view (*name)(uint64_t), std::string_view (*sig)(uint64_t)) {
  WireReader r(msg);
  uint64_t op = r.uvarint();
  // An empty message has no opcode to look up, so it takes the unknown path instead of the name
  // some record may have.
  std::string_view n = msg.empty() ? std::string_view() : name(op);
  if (n.empty()) {
    return std::string(kind) + " " + std::to_string(op) + " (unknown, " +
           std::to_string(msg.size()) + " bytes)";
  }
  return std::string(n) + fields(sig(op), r);
}

}  // namespace

std::string describeCall(std::span<const uint8_t> msg) {
  return describe(msg, "call", callName, callSignature);
}

std::string describeEvent(std::span<const uint8_t> msg) {
  return describe(msg, "event", eventName, eventSignature);
}

std::string callNameOf(std::span<const uint8_t> msg) {
  WireReader r(msg);
  uint64_t op = r.uvarint();
  std::string_view n = msg.empty() ? std::string_view() : callName(op);
  return n.empty() ? "call " + std::to_string(op) : std::string(n);
}

std::string eventNameOf(std::span<const uint8_t> msg) {
  WireReader r(msg);
  uint64_t op = r.uvarint();
  std::string_view n = msg.empty() ? std::string_view() : eventName(op);
  return n.empty() ? "event " + std::to_string(op) : std::string(n);
}

std::string describeReply(const std::optional<std::vector<uint8_t>>& reply) {
  if (!reply) return " -> none";
  // Up to eight bytes are shown whole without a count. A reply of 20 bytes gives its count, the
  // first 16 in hex and the dots.
  if (reply->size() <= 8) return " -> " + (reply->empty() ? std::string("empty") : hex(*reply, 8));
  return " -> " + std::to_string(reply->size()) + " bytes " + hex(*reply, 16);
}

}  // namespace KivoHost
