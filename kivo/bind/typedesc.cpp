/*
 * Decides how C++ types appear as JSON: which fields of a record take part and under what names,
 * whether a type can be encoded at all, and how a record is written and read. Annotations are
 * parsed first, inlined records are flattened into one list that holds a path to each field, and
 * name clashes are then settled. jsonFields does this once per type and keeps the list;
 * ValidateType, encodeRecord, decodeRecord and recordIsZero all work from it, following the paths
 * to reach values in memory. The rest converts bytes and times to text and back, and shortens C++
 * type names.
 */
#include "kivo/typedesc.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>

namespace kivo {

bool Annotation::has(std::string_view opt) const {
  return std::find(options.begin(), options.end(), opt) != options.end();
}

// Splits at the commas: "id,omitempty,string" gives the name "id" and two options, and
// ",omitempty" gives an empty name, which later means the C++ name is used. Only the exact text
// "-" skips a field; "-," names it "-".
Annotation ParseAnnotation(std::string_view text) {
  Annotation a;
  if (text == "-") {
    a.skip = true;
    return a;
  }
  size_t comma = text.find(',');
  std::string_view name = text.substr(0, comma);
  // The first comma has already ended the name, so quotes cannot protect a comma inside it. They
  // do allow '-' as a name without skipping the field.
  if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'')
    name = name.substr(1, name.size() - 2);
  a.name = std::string(name);
  if (comma != std::string_view::npos) {
    std::string_view rest = text.substr(comma + 1);
    while (!rest.empty()) {
      size_t c = rest.find(',');
      a.options.emplace_back(rest.substr(0, c));
      if (c == std::string_view::npos) break;
      rest = rest.substr(c + 1);
    }
  }
  return a;
}

namespace {

bool isStringKeyedMap(const TypeDesc& t) {
  return t.kind == TypeKind::Map && t.key && t.key().kind == TypeKind::String;
}

// Appends the fields of rec to out, descending into inlined records with depth one higher. path
// holds the steps from the outermost record to rec and is restored after each descent. viaRef is
// true once any step passed through a reference, since the fields behind it may then have no
// value.
void collect(const TypeDesc& rec, int depth, std::vector<JSONField::Step>& path, bool viaRef,
             std::set<const TypeDesc*>& walking, std::vector<JSONField>& out) {
  walking.insert(&rec);
  for (const FieldDesc& f : rec.declared()) {
    Annotation a = ParseAnnotation(f.annotation);
    if (a.skip) continue;
    const TypeDesc& ft = f.type();
    // Giving an embedded field a name turns inlining off, so it becomes an ordinary nested member,
    // unless "embed" asks for inlining anyway.
    bool inlined = (f.embedded && a.name.empty()) || a.has("embed");
    if (inlined) {
      const TypeDesc* target = &ft;
      const TypeDesc* ref = nullptr;
      if (ft.kind == TypeKind::Reference) {
        ref = &ft;
        target = &ft.elem();
      }
      if (target->kind == TypeKind::Record) {
        // A record already being walked further up is left out; otherwise a record that embeds a
        // reference to itself would recurse for ever.
        if (walking.count(target)) continue;
        path.push_back({&f, ref});
        collect(*target, depth + 1, path, viaRef || ref != nullptr, walking, out);
        path.pop_back();
        continue;
      }
      // An inlined value that is not a record but can hold arbitrary members becomes a fallback
      // for unknown keys. Behind a reference it does not qualify and is treated as an ordinary
      // field below.
      if (!ref &&
          (ft.kind == TypeKind::RawJSON || ft.kind == TypeKind::Dynamic || isStringKeyedMap(ft))) {
        JSONField jf;
        jf.fallback = true;
        jf.depth = depth;
        jf.type = &ft;
        jf.decl = &f;
        jf.path = path;
        jf.path.push_back({&f, nullptr});
        out.push_back(std::move(jf));
        continue;
      }
    }
    JSONField jf;
    jf.named = !a.name.empty();
    jf.name = jf.named ? a.name : f.cppName;
    jf.omitEmpty = a.has("omitempty");
    jf.omitZero = a.has("omitzero");
    jf.optional = viaRef || jf.omitEmpty || jf.omitZero;
    jf.quoted = a.has("string");
    jf.depth = depth;
    jf.type = &ft;
    jf.decl = &f;
    jf.path = path;
    // The last step carries no reference even if the field is one, so the path ends at the field
    // itself and not at what it points to.
    jf.path.push_back({&f, nullptr});
    out.push_back(std::move(jf));
  }
  // Only records on the current path stay in the set, so two sibling fields may both inline the
  // same record; the clash of names that follows is settled by SelectJSONFields.
  walking.erase(&rec);
}

}  // namespace

// Returns an empty list for anything but a record with declared fields. Example: if two inlined
// records each have an unannotated "ID" at depth 1, neither is kept; an "ID" in the outer record,
// at depth 0, hides both.
std::vector<JSONField> SelectJSONFields(const TypeDesc& record) {
  std::vector<JSONField> all;
  if (record.kind != TypeKind::Record || !record.declared) return all;
  std::vector<JSONField::Step> path;
  std::set<const TypeDesc*> walking;
  collect(record, 0, path, false, walking, all);

  // Among fields of one name only the shallowest count; one of them wins
  // alone, or as the only one named by its annotation; otherwise none does.
  std::map<std::string, std::vector<size_t>> byName;
  // Fallbacks share a key of their own, so they compete with each other and not with named fields.
  for (size_t i = 0; i < all.size(); i++)
    byName[all[i].fallback ? "\x01" : all[i].name].push_back(i);
  std::vector<bool> keep(all.size(), false);
  for (auto& [name, idx] : byName) {
    int minDepth = all[idx[0]].depth;
    for (size_t i : idx) minDepth = std::min(minDepth, all[i].depth);
    std::vector<size_t> top;
    for (size_t i : idx)
      if (all[i].depth == minDepth) top.push_back(i);
    if (name == "\x01") {
      keep[top[0]] = true;  // one fallback: the shallowest, first met
      continue;
    }
    if (top.size() == 1) {
      keep[top[0]] = true;
      continue;
    }
    size_t named = 0, which = 0;
    for (size_t i : top)
      if (all[i].named) named++, which = i;
    if (named == 1) keep[which] = true;
  }
  // Going through all again, not byName, keeps the fields in the order they were met, which is the
  // order encodeRecord writes them.
  std::vector<JSONField> out;
  for (size_t i = 0; i < all.size(); i++)
    if (keep[i]) out.push_back(std::move(all[i]));
  return out;
}

// The tables are filled under call_once, so several threads may ask first at the same time.
// fallback_ points into fields_ and byName_ holds indexes into it, so fields_ must not change
// afterwards. Selecting fields calls no jsonFields, so a recursive type does not re-enter the
// once.
const std::vector<JSONField>& TypeDesc::jsonFields() const {
  std::call_once(fieldsOnce_, [this] {
    fields_ = SelectJSONFields(*this);
    for (size_t i = 0; i < fields_.size(); i++) {
      if (fields_[i].fallback)
        fallback_ = &fields_[i];
      else
        byName_.emplace(fields_[i].name, i);
    }
  });
  return fields_;
}

const JSONField* TypeDesc::fieldNamed(const std::string& name) const {
  // Called for its effect: it fills byName_ before the lookup.
  jsonFields();
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : &fields_[it->second];
}

const JSONField* TypeDesc::fallbackField() const {
  jsonFields();
  return fallback_;
}

namespace {

// A type met before answers false, which ends recursion on cyclic types. No channel is missed: the
// earlier visit reports it up the same chain of calls.
bool holdsChannel(const TypeDesc& t, std::set<const TypeDesc*>& seen) {
  if (!seen.insert(&t).second) return false;
  switch (t.kind) {
    case TypeKind::Channel:
      return true;
    case TypeKind::Sequence:
    case TypeKind::Array:
    case TypeKind::Reference:
      return holdsChannel(t.elem(), seen);
    case TypeKind::Map:
      return holdsChannel(t.key(), seen) || holdsChannel(t.elem(), seen);
    case TypeKind::Record:
      for (const JSONField& f : t.jsonFields())
        if (holdsChannel(*f.type, seen)) return true;
      return false;
    default:
      return false;
  }
}

// A type met before counts as valid here, because the visit that first entered it returns any
// error itself. Errors gain one "field ...: " prefix for each record they pass through.
Error validate(const TypeDesc& t, std::set<const TypeDesc*>& seen) {
  if (!seen.insert(&t).second) return {};
  switch (t.kind) {
    case TypeKind::Time:
    case TypeKind::Duration:
    case TypeKind::RawJSON:
    case TypeKind::OwnJSON:
    case TypeKind::OwnText:
    case TypeKind::Bytes:
    case TypeKind::Bool:
    case TypeKind::Int:
    case TypeKind::Uint:
    case TypeKind::Float:
    case TypeKind::String:
    case TypeKind::Dynamic:
    case TypeKind::Enum:
      return {};
    case TypeKind::Unsupported:
    case TypeKind::Channel:
      return Error::New("type " + t.name + " cannot be encoded as JSON");
    case TypeKind::Sequence:
    case TypeKind::Array:
    case TypeKind::Reference:
      return validate(t.elem(), seen);
    case TypeKind::Map: {
      // JSON object keys are strings, so only key kinds with a plain text form pass. The key's
      // kind is all that is checked.
      TypeKind k = t.key().kind;
      if (k != TypeKind::String && k != TypeKind::Int && k != TypeKind::Uint &&
          k != TypeKind::Float && k != TypeKind::OwnText && k != TypeKind::Enum)
        return Error::New("map key type " + t.key().name + " cannot be encoded as JSON");
      return validate(t.elem(), seen);
    }
    case TypeKind::Record:
      for (const JSONField& f : t.jsonFields()) {
        if (Error e = validate(*f.type, seen))
          return WrapPrefix("field " + f.decl->cppName + ": ", e);
      }
      return {};
  }
  return {};
}

}  // namespace

Error ValidateType(const TypeDesc& t) {
  std::set<const TypeDesc*> seen;
  if (holdsChannel(t, seen))
    return Error::New("type " + t.name + " holds a Channel, which can only be a parameter");
  // Without this, the second walk would find t already seen and accept it at once.
  seen.clear();
  return validate(t, seen);
}

// ---- base64 and time text ----

namespace {
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string Base64Encode(const uint8_t* data, size_t size) {
  std::string out;
  // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    uint32_t v = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
    out += kB64[v >> 18], out += kB64[(v >> 12) & 63], out += kB64[(v >> 6) & 63],
        out += kB64[v & 63];
  }
  // One byte left over gives two characters and two pads: 0x4D becomes v = 0x4D0000, whose top two
  // groups of six bits are 19 and 16, so "TQ==".
  if (size - i == 1) {
    uint32_t v = data[i] << 16;
    out += kB64[v >> 18], out += kB64[(v >> 12) & 63], out += "==";
  } else if (size - i == 2) {
    uint32_t v = data[i] << 16 | data[i + 1] << 8;
    out += kB64[v >> 18], out += kB64[(v >> 12) & 63], out += kB64[(v >> 6) & 63], out += '=';
  }
  return out;
}

// Accepts padded text of the standard alphabet only; a line break or space is an error. Empty text
// gives an empty result, and on failure out is left empty.
Error Base64Decode(std::string_view text, std::vector<uint8_t>& out) {
  static const Error bad = Error::New("json: illegal base64 data");
  out.clear();
  if (text.size() % 4 != 0) return bad;
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int a = val(text[i]), b = val(text[i + 1]);
    // -2 marks a pad and -1 a bad character. A pad counts only in the last two places of the last
    // group, so "=" anywhere else is looked up by val and refused.
    int c = text[i + 2] == '=' && last ? -2 : val(text[i + 2]);
    int d = text[i + 3] == '=' && last ? -2 : val(text[i + 3]);
    // A pad in third place needs one in fourth place too: "TQ=x" is refused.
    if (a < 0 || b < 0 || c == -1 || d == -1 || (c == -2 && d != -2)) {
      out.clear();
      return bad;
    }
    uint32_t v = a << 18 | b << 12 | (c < 0 ? 0 : c) << 6 | (d < 0 ? 0 : d);
    out.push_back(static_cast<uint8_t>(v >> 16));
    if (c >= 0) out.push_back(static_cast<uint8_t>(v >> 8));
    if (d >= 0) out.push_back(static_cast<uint8_t>(v));
  }
  return {};
}

std::string FormatRFC3339(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ns = duration_cast<nanoseconds>(t.time_since_epoch());
  // floor, not a truncating cast, keeps the rest of the day non-negative before 1970: one
  // nanosecond before the epoch gives 1969-12-31 and 23:59:59.999999999.
  auto days = floor<std::chrono::days>(ns);
  year_month_day ymd{sys_days{days}};
  auto rest = ns - days;
  auto h = duration_cast<hours>(rest);
  auto m = duration_cast<minutes>(rest - h);
  auto s = duration_cast<seconds>(rest - h - m);
  auto frac = (rest - h - m - s).count();
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", int(ymd.year()),
                        unsigned(ymd.month()), unsigned(ymd.day()), int(h.count()), int(m.count()),
                        int(s.count()));
  std::string out(buf, n);
  // Trailing zeros go, so half a second is ".5". frac is not zero here, so the trimming stops at a
  // digit before it could reach the point.
  if (frac) {
    std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(frac));
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  out += 'Z';
  return out;
}

// Checks every position strictly and writes out only at the end, so a failed parse leaves it as it
// was.
Error ParseRFC3339(std::string_view s, std::chrono::system_clock::time_point& out) {
  using namespace std::chrono;
  auto bad = [&] { return Error::New("json: cannot parse " + Quote(s) + " as RFC 3339 time"); };
  auto num = [&](size_t at, size_t len, int& v) {
    if (at + len > s.size()) return false;
    v = 0;
    for (size_t i = at; i < at + len; i++) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    return true;
  };
  int Y, M, D, h, m, sec;
  // Twenty characters is the shortest valid form, as in "2024-01-02T03:04:05Z". The length test
  // comes before the first direct index into s.
  if (!num(0, 4, Y) || s.size() < 20 || s[4] != '-' || !num(5, 2, M) || s[7] != '-' ||
      !num(8, 2, D) || (s[10] != 'T' && s[10] != 't') || !num(11, 2, h) || s[13] != ':' ||
      !num(14, 2, m) || s[16] != ':' || !num(17, 2, sec))
    return bad();
  year_month_day ymd{year(Y), month(M), day(D)};
  // ymd.ok() refuses days the month does not have, such as 30 February. A leap second written as
  // 60 is refused too.
  if (!ymd.ok() || h > 23 || m > 59 || sec > 59) return bad();
  size_t i = 19;
  int64_t frac = 0;
  if (i < s.size() && s[i] == '.') {
    i++;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // Digits past the ninth are read but dropped, so the fraction is cut and not rounded.
      if (digits < 9) frac = frac * 10 + (s[i] - '0');
      digits++, i++;
    }
    if (digits == 0) return bad();
    // Scales to nanoseconds: ".5" has one digit, so 5 is multiplied by ten eight times, giving
    // 500000000.
    for (size_t k = digits; k < 9; k++) frac *= 10;
  }
  int offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    i++;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int oh, om;
    if (!num(i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !num(i + 4, 2, om) ||
        oh > 23 || om > 59)
      return bad();
    // Minutes ahead of UTC, subtracted below: 12:00 at "+02:30" is an offset of 150 and becomes
    // 09:30 UTC.
    offset = (oh * 60 + om) * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return bad();
  }
  if (i != s.size()) return bad();
  auto tp = sys_days{ymd} + hours(h) + minutes(m) + seconds(sec) - minutes(offset);
  out = time_point_cast<system_clock::duration>(tp + nanoseconds(frac));
  return {};
}

namespace typedesc_detail {

std::string Demangle(const char* name) {
  int status = 0;
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  // If the name cannot be demangled, it is returned as given.
  if (status != 0 || !d) return name;
  std::string out = d;
  // __cxa_demangle allocates its result with malloc, so the caller must free it.
  std::free(d);
  return out;
}

// "std::vector<a::B>" becomes "vector<a::B>": the "::" inside the angle brackets is passed over.
std::string UnqualifiedName(std::string_view name) {
  // The last "::" outside template arguments.
  int angle = 0;
  size_t start = 0;
  for (size_t i = 0; i + 1 < name.size(); i++) {
    if (name[i] == '<')
      angle++;
    else if (name[i] == '>')
      angle--;
    else if (angle == 0 && name[i] == ':' && name[i + 1] == ':')
      start = i + 2;
  }
  return std::string(name.substr(start));
}

// Kinds whose own decode gets to see a JSON null; for the others decodeField reports an error
// first.
bool NullableKind(TypeKind k) {
  switch (k) {
    case TypeKind::Reference:
    case TypeKind::Dynamic:
    case TypeKind::RawJSON:
    case TypeKind::Sequence:
    case TypeKind::Map:
    case TypeKind::Bytes:
    case TypeKind::OwnJSON:
      return true;
    default:
      return false;
  }
}

namespace {

// Returns null when an inlined reference on the way is empty, meaning the field does not exist in
// this value. A field that is itself an empty reference is still found.
const void* locate(const JSONField& f, const void* v) {
  for (const JSONField::Step& s : f.path) {
    v = s.field->caccess(v);
    if (s.ref) {
      v = s.ref->cderef(v);
      if (!v) return nullptr;
    }
  }
  return v;
}

// Has no null case: callers pass the result straight to decode, so deref called with true must
// yield an object.
void* locateForWrite(const JSONField& f, void* v) {
  for (const JSONField::Step& s : f.path) {
    v = s.field->access(v);
    if (s.ref) v = s.ref->deref(v, true);
  }
  return v;
}

bool scalar(TypeKind k) {
  return k == TypeKind::Bool || k == TypeKind::Int || k == TypeKind::Uint || k == TypeKind::Float ||
         k == TypeKind::Enum;
}

// The "string" option: a number or boolean travels inside a JSON string.
Error encodeQuoted(const TypeDesc& t, const void* p, std::string& out) {
  const TypeDesc* target = &t;
  if (t.kind == TypeKind::Reference) {
    p = t.cderef(p);
    if (!p) {
      // An empty reference is a bare null, not the string "null".
      out += "null";
      return {};
    }
    target = &t.elem();
  }
  // The option has no effect on other kinds. For a scalar, 5 is encoded to the text 5 and then
  // written as the string "5".
  if (!scalar(target->kind)) return target->encode(p, out);
  std::string inner;
  if (Error e = target->encode(p, inner)) return e;
  return WriteJSONString(out, inner);
}

Error decodeField(const JSONField& f, const JSON& j, void* p) {
  const TypeDesc& t = *f.type;
  if (j.is_null() && !NullableKind(t.kind)) return nullError(t.name);
  if (f.quoted) {
    const TypeDesc* target = t.kind == TypeKind::Reference ? &t.elem() : &t;
    if (scalar(target->kind) && !j.is_null()) {
      if (!j.is_string()) return JSONTypeError(j, t.name);
      auto inner = ParseJSON(j.get_ref<const std::string&>());
      // The text inside must be one JSON value other than null, so "null" in quotes is refused
      // even for a reference.
      if (!inner.ok() || inner->is_null()) return JSONTypeError(j, t.name);
      // Decoding goes through t and not target, so a reference type handles its own pointee.
      return t.decode(*inner, p);
    }
  }
  return t.decode(j, p);
}

}  // namespace

// Writes the ordinary fields in list order, then the members held by the fallback. On an error,
// out keeps the part already written.
Error encodeRecord(const TypeDesc& d, const void* v, std::string& out) {
  out += '{';
  bool first = true;
  const JSONField* fallback = nullptr;
  for (const JSONField& f : d.jsonFields()) {
    if (f.fallback) {
      fallback = &f;
      continue;
    }
    const void* p = locate(f, v);
    if (!p) continue;
    if (f.omitEmpty && f.type->isEmpty(p)) continue;
    if (f.omitZero && f.type->isZero(p)) continue;
    if (!first) out += ',';
    first = false;
    if (Error e = WriteJSONString(out, f.name)) return e;
    out += ':';
    Error e = f.quoted ? encodeQuoted(*f.type, p, out) : f.type->encode(p, out);
    if (e) return e;
  }
  if (fallback) {
    const void* p = locate(*fallback, v);
    std::string text;
    if (p) {
      if (Error e = fallback->type->encode(p, text)) return e;
    }
    // The fallback is encoded to text and parsed back, so raw JSON, dynamic values and maps are
    // all handled alike. Empty text or anything but an object adds no members.
    auto extra = text.empty() ? Result<JSON>(JSON()) : ParseJSON(text);
    if (!extra.ok()) return extra.error();
    if (extra->is_object()) {
      for (const auto& [k, val] : extra->get_ref<const JSON::object_t&>()) {
        // This asks the type, not what was written: a key whose declared field was left out by
        // omitempty is dropped from the extras as well.
        if (d.fieldNamed(k)) continue;  // a declared field of that name wins
        if (!first) out += ',';
        first = false;
        if (Error e = WriteJSONString(out, k)) return e;
        out += ':';
        if (Error e = WriteJSON(out, val)) return e;
      }
    }
  }
  out += '}';
  return {};
}

// Visits the keys present in the JSON, so fields without a key keep their value. Fields decoded
// before a failing one keep their new value.
Error decodeRecord(const TypeDesc& d, const JSON& j, void* v) {
  if (!j.is_object()) return JSONTypeError(j, d.name);
  const JSONField* fallback = d.fallbackField();
  JSON extra = JSON::object();
  for (const auto& [k, val] : j.get_ref<const JSON::object_t&>()) {
    const JSONField* f = d.fieldNamed(k);
    if (!f) {
      if (fallback) extra[k] = val;
      continue;
    }
    if (Error e = decodeField(*f, val, locateForWrite(*f, v)))
      return WrapPrefix("field " + d.name + "." + f->name + ": ", e);
  }
  // With no unknown keys the fallback is left untouched, not emptied.
  if (fallback && !extra.empty()) {
    if (Error e = fallback->type->decode(extra, locateForWrite(*fallback, v))) return e;
  }
  return {};
}

// Fields behind an empty inlined reference count as zero. Fields that were skipped or lost a name
// clash are not looked at.
bool recordIsZero(const TypeDesc& d, const void* v) {
  for (const JSONField& f : d.jsonFields()) {
    const void* p = locate(f, v);
    if (p && !f.type->isZero(p)) return false;
  }
  return true;
}

}  // namespace typedesc_detail

}  // namespace kivo
