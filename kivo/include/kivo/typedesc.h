// Descriptions of the C++ types that cross the page bridge, and their JSON.
//
// C++ cannot enumerate a type's fields or methods, so a product describes
// each record it sends or receives once (KIVO_RECORD in bind.h) and every
// other type is recognised by templates. From that one description come the
// JSON encoding and decoding of every parameter and result, the bind-time
// checks, and the script type declarations (which read names, parameter
// names, doc comments, field annotations and enumeration constants from the
// same TypeDesc values).
//
// Product code uses the macros of bind.h; what follows is the machinery.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "kivo/base/error.h"
#include "kivo/base/json.h"
#include "kivo/base/quote.h"
#include "kivo/base/result.h"

namespace kivo {

// A JSON text kept as it is: written unchanged (after a check that it is
// JSON), read as the argument's JSON text.
struct RawJSON {
  std::string text;
  bool operator==(const RawJSON&) const = default;
};

// The parameter type of a variadic method's last parameter: every remaining
// argument of the call, each decoded into T.
template <class T>
struct Variadic : std::vector<T> {
  using std::vector<T>::vector;
};

template <class T>
class Channel;

enum class TypeKind {
  Bool,
  Int,
  Uint,
  Float,
  String,
  Bytes,      // std::vector<uint8_t>: base64 text
  Time,       // system_clock time points: RFC 3339 text
  Duration,   // std::chrono durations: whole nanoseconds
  RawJSON,    // kivo::RawJSON
  Dynamic,    // kivo::JSON: any value
  OwnJSON,    // a type with ToJSON/FromJSON members
  OwnText,    // a type with ToText/FromText members: a JSON string
  Sequence,   // std::vector, kivo::Variadic
  Array,      // std::array
  Map,        // std::map, std::unordered_map
  Reference,  // std::shared_ptr, std::optional: null or the element
  Record,     // described with KIVO_RECORD
  Enum,       // an enumeration: its integer value
  Channel,    // kivo::Channel<T>: parameters only
  Unsupported,
};

struct TypeDesc;
using TypeRef = const TypeDesc& (*)();

// One member of a record as described: a field, or a base class embedded
// in it.
struct FieldDesc {
  std::string cppName;     // member name, or the base class name
  std::string annotation;  // "name,opt,opt" as written
  std::string doc;
  bool embedded = false;  // a base class: its fields belong to the record
  TypeRef type = nullptr;
  // The member inside an object of the record.
  void* (*access)(void* record) = nullptr;
  const void* (*caccess)(const void* record) = nullptr;
};

// A field of a record's JSON form, after the selection rules.
struct JSONField {
  std::string name;  // empty for the fallback field
  bool optional = false;
  bool quoted = false;  // option "string"
  bool omitEmpty = false;
  bool omitZero = false;
  bool fallback = false;  // holds the object's unknown keys
  bool named = false;     // the annotation gave the name
  int depth = 0;
  const TypeDesc* type = nullptr;
  const FieldDesc* decl = nullptr;
  // How to reach the field from the outer record: each step is a member
  // access, followed for inlined references by the reference's target.
  struct Step {
    const FieldDesc* field;
    const TypeDesc* ref;  // the reference type followed after the access, if any
  };
  std::vector<Step> path;
};

struct EnumConst {
  std::string name;
  int64_t value;
  std::string doc;
  // An unsigned constant above INT64_MAX: value does not hold it.
  bool outOfRange = false;
};

struct TypeDesc {
  TypeDesc() = default;
  explicit TypeDesc(void (*fill)(TypeDesc&)) { fill(*this); }
  TypeDesc(const TypeDesc&) = delete;
  TypeDesc& operator=(const TypeDesc&) = delete;

  TypeKind kind = TypeKind::Unsupported;
  std::string name;      // C++ spelling, for messages: "int64_t", "std::vector<Track>"
  std::string declName;  // records and enumerations: their declared name
  std::string qualName;  // the compiler's qualified spelling: "app::media::Track"
  std::string doc;
  int bits = 0;            // integers and floats
  TypeRef elem = nullptr;  // sequences, arrays, maps (value), references, channels
  TypeRef key = nullptr;   // maps
  size_t length = 0;       // fixed arrays
  const std::vector<FieldDesc>& (*declared)() = nullptr;  // records
  std::vector<EnumConst> (*consts)() = nullptr;           // enumerations

  Error (*encode)(const void* v, std::string& out) = nullptr;
  Error (*decode)(const JSON& j, void* v) = nullptr;
  bool (*isEmpty)(const void* v) = nullptr;
  bool (*isZero)(const void* v) = nullptr;
  // References: the target, or null when empty; with create, an empty
  // reference is filled with a zero value first.
  void* (*deref)(void* v, bool create) = nullptr;
  const void* (*cderef)(const void* v) = nullptr;
  // Maps: "key" as JSON text for a map key, both ways.
  Error (*keyToText)(const void* k, std::string& out) = nullptr;
  Error (*keyFromText)(const std::string& text, void* k) = nullptr;

  // The JSON fields of a record (computed once).
  const std::vector<JSONField>& jsonFields() const;

 private:
  mutable std::once_flag fieldsOnce_;
  mutable std::vector<JSONField> fields_;
  mutable std::unordered_map<std::string, size_t> byName_;
  mutable const JSONField* fallback_ = nullptr;

 public:
  const JSONField* fieldNamed(const std::string& name) const;
  const JSONField* fallbackField() const;
};

// Splits a field annotation into its name and options.
struct Annotation {
  std::string name;
  std::vector<std::string> options;
  bool skip = false;  // "-"
  bool has(std::string_view opt) const;
};
Annotation ParseAnnotation(std::string_view text);

// The selection of a record's JSON fields (depth-first over embedded and
// inlined members, conflicts resolved by depth and annotation names).
std::vector<JSONField> SelectJSONFields(const TypeDesc& record);

// Type rules: success, or the reason the type cannot cross the bridge
// ("type X cannot be encoded as JSON", "field f: ...").
Error ValidateType(const TypeDesc& t);

std::string Base64Encode(const uint8_t* data, size_t size);
Error Base64Decode(std::string_view text, std::vector<uint8_t>& out);
std::string FormatRFC3339(std::chrono::system_clock::time_point t);
Error ParseRFC3339(std::string_view text, std::chrono::system_clock::time_point& out);

// Encodes one value into JSON text / decodes one from a parsed value.
template <class T>
Error EncodeJSON(const T& v, std::string& out);
template <class T>
Error DecodeJSON(const JSON& j, T& v);

// The description of T.
template <class T>
const TypeDesc& TypeOf();

// ---- descriptions given by products (through the macros of bind.h) ----

struct RecordDecl {
  std::string name;
  std::string doc;
  std::vector<FieldDesc> fields;
};

struct EnumDecl {
  std::string name;
  std::string doc;
  std::vector<EnumConst> consts;
};

// A doc comment in a description list.
struct DocItem {
  std::string text;
};

namespace typedesc_detail {

std::string Demangle(const char* name);
// The last part of a qualified C++ name: "app::Track" gives "Track".
std::string UnqualifiedName(std::string_view name);

template <class T>
concept HasRecordDecl = requires(T* p) {
  { kivo_record_decl(p) } -> std::convertible_to<const RecordDecl&>;
};
template <class T>
concept HasEnumDecl = requires(T* p) {
  { kivo_enum_decl(p) } -> std::convertible_to<const EnumDecl&>;
};
template <class T>
concept HasOwnJSON = requires(const T& c, T& m, std::string& out, const JSON& j) {
  { c.ToJSON(out) } -> std::same_as<Error>;
  { m.FromJSON(j) } -> std::same_as<Error>;
};
template <class T>
concept HasOwnText = requires(const T& c, T& m, std::string_view s) {
  { c.ToText() } -> std::convertible_to<std::string>;
  { m.FromText(s) } -> std::same_as<Error>;
};

template <class T>
struct isTimePoint : std::false_type {};
template <class D>
struct isTimePoint<std::chrono::time_point<std::chrono::system_clock, D>> : std::true_type {};
template <class T>
struct isDuration : std::false_type {};
template <class R, class P>
struct isDuration<std::chrono::duration<R, P>> : std::true_type {};
template <class T>
struct isVector : std::false_type {};
template <class T, class A>
struct isVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct isVector<Variadic<T>> : std::true_type {};
template <class T>
struct isStdArray : std::false_type {};
template <class T, size_t N>
struct isStdArray<std::array<T, N>> : std::true_type {};
template <class T>
struct isMap : std::false_type {};
template <class K, class V, class C, class A>
struct isMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct isMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class T>
struct isShared : std::false_type {};
template <class T>
struct isShared<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct isOptional : std::false_type {};
template <class T>
struct isOptional<std::optional<T>> : std::true_type {};
template <class T>
struct isChannel : std::false_type {};
template <class T>
struct isChannel<Channel<T>> : std::true_type {};

template <class T>
constexpr bool isInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// The C++ spelling of a type, for messages.
template <class T>
std::string NameOf();

template <class T>
std::string nameOfImpl() {
  if constexpr (std::is_same_v<T, bool>)
    return "bool";
  else if constexpr (std::is_same_v<T, int8_t>)
    return "int8_t";
  else if constexpr (std::is_same_v<T, int16_t>)
    return "int16_t";
  else if constexpr (std::is_same_v<T, int32_t>)
    return "int32_t";
  else if constexpr (std::is_same_v<T, int64_t>)
    return "int64_t";
  else if constexpr (std::is_same_v<T, uint8_t>)
    return "uint8_t";
  else if constexpr (std::is_same_v<T, uint16_t>)
    return "uint16_t";
  else if constexpr (std::is_same_v<T, uint32_t>)
    return "uint32_t";
  else if constexpr (std::is_same_v<T, uint64_t>)
    return "uint64_t";
  else if constexpr (std::is_same_v<T, float>)
    return "float";
  else if constexpr (std::is_same_v<T, double>)
    return "double";
  else if constexpr (std::is_same_v<T, std::string>)
    return "std::string";
  else if constexpr (std::is_same_v<T, JSON>)
    return "kivo::JSON";
  else if constexpr (std::is_same_v<T, RawJSON>)
    return "kivo::RawJSON";
  else if constexpr (std::is_same_v<T, std::vector<uint8_t>>)
    return "std::vector<uint8_t>";
  else if constexpr (isTimePoint<T>::value)
    return "std::chrono::system_clock::time_point";
  else if constexpr (isChannel<T>::value)
    return "kivo::Channel<" + NameOf<typename T::value_type>() + ">";
  else if constexpr (isShared<T>::value)
    return "std::shared_ptr<" + NameOf<typename T::element_type>() + ">";
  else if constexpr (isOptional<T>::value)
    return "std::optional<" + NameOf<typename T::value_type>() + ">";
  else if constexpr (isStdArray<T>::value)
    return "std::array<" + NameOf<typename T::value_type>() + ", " +
           std::to_string(std::tuple_size_v<T>) + ">";
  else if constexpr (isMap<T>::value)
    return std::string(std::is_same_v<T, std::map<typename T::key_type, typename T::mapped_type>>
                           ? "std::map<"
                           : "std::unordered_map<") +
           NameOf<typename T::key_type>() + ", " + NameOf<typename T::mapped_type>() + ">";
  else if constexpr (isVector<T>::value)
    return std::string(std::is_same_v<T, std::vector<typename T::value_type>> ? "std::vector<"
                                                                              : "kivo::Variadic<") +
           NameOf<typename T::value_type>() + ">";
  else if constexpr (HasRecordDecl<T>)
    return kivo_record_decl(static_cast<T*>(nullptr)).name;
  else if constexpr (HasEnumDecl<T>)
    return kivo_enum_decl(static_cast<T*>(nullptr)).name;
  else
    return Demangle(typeid(T).name());
}

template <class T>
std::string NameOf() {
  return nameOfImpl<T>();
}

// ---- codecs ----

template <class T>
struct codec;

Error encodeRecord(const TypeDesc& d, const void* v, std::string& out);
Error decodeRecord(const TypeDesc& d, const JSON& j, void* v);
bool recordIsZero(const TypeDesc& d, const void* v);
// Kinds whose zero value is written as, or may be read from, null.
bool NullableKind(TypeKind k);

inline Error nullError(const std::string& type) {
  return Error::New("json: cannot decode null into " + type);
}

template <class T>
Error decodeNotNull(const JSON& j, T& v) {
  if (j.is_null() && !NullableKind(codec<T>::kindOf())) return nullError(NameOf<T>());
  return codec<T>::decode(j, v);
}

template <class T>
struct codec {
  static Error encode(const T& v, std::string& out) {
    constexpr TypeKind k = kindOf();
    if constexpr (k == TypeKind::Bool) {
      out += v ? "true" : "false";
      return {};
    } else if constexpr (k == TypeKind::Enum) {
      using U = std::underlying_type_t<T>;
      if constexpr (std::is_signed_v<U>)
        WriteJSONNumber(out, static_cast<int64_t>(v));
      else
        WriteJSONNumber(out, static_cast<uint64_t>(v));
      return {};
    } else if constexpr (k == TypeKind::Int) {
      WriteJSONNumber(out, static_cast<int64_t>(v));
      return {};
    } else if constexpr (k == TypeKind::Uint) {
      WriteJSONNumber(out, static_cast<uint64_t>(v));
      return {};
    } else if constexpr (k == TypeKind::Float) {
      return WriteJSONNumber(out, static_cast<double>(v));
    } else if constexpr (k == TypeKind::String) {
      return WriteJSONString(out, v);
    } else if constexpr (k == TypeKind::Bytes) {
      out += '"';
      out += Base64Encode(v.data(), v.size());
      out += '"';
      return {};
    } else if constexpr (k == TypeKind::Time) {
      out += '"';
      out += FormatRFC3339(std::chrono::time_point_cast<std::chrono::system_clock::duration>(v));
      out += '"';
      return {};
    } else if constexpr (k == TypeKind::Duration) {
      WriteJSONNumber(out, static_cast<int64_t>(
                               std::chrono::duration_cast<std::chrono::nanoseconds>(v).count()));
      return {};
    } else if constexpr (k == TypeKind::RawJSON) {
      if (v.text.empty()) {
        out += "null";
        return {};
      }
      auto parsed = ParseJSON(v.text);
      if (!parsed.ok()) return WrapPrefix("json: invalid RawJSON: ", parsed.error());
      return WriteJSON(out, *parsed);
    } else if constexpr (k == TypeKind::Dynamic) {
      return WriteJSON(out, v);
    } else if constexpr (k == TypeKind::OwnJSON) {
      std::string own;
      if (Error e = v.ToJSON(own)) return e;
      auto parsed = ParseJSON(own);
      if (!parsed.ok()) return WrapPrefix("json: invalid output of ToJSON: ", parsed.error());
      return WriteJSON(out, *parsed);
    } else if constexpr (k == TypeKind::OwnText) {
      return WriteJSONString(out, v.ToText());
    } else if constexpr (k == TypeKind::Sequence || k == TypeKind::Array) {
      out += '[';
      bool first = true;
      using E = typename T::value_type;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        // static_cast: std::vector<bool> hands out proxies, not bools.
        if (Error err = codec<E>::encode(static_cast<const E&>(e), out)) return err;
      }
      out += ']';
      return {};
    } else if constexpr (k == TypeKind::Map) {
      out += '{';
      bool first = true;
      for (const auto& [key, val] : v) {
        if (!first) out += ',';
        first = false;
        std::string text;
        if (Error err = keyText(key, text)) return err;
        if (Error err = WriteJSONString(out, text)) return err;
        out += ':';
        if (Error err = codec<typename T::mapped_type>::encode(val, out)) return err;
      }
      out += '}';
      return {};
    } else if constexpr (k == TypeKind::Reference) {
      if (!v) {
        out += "null";
        return {};
      }
      return codec<std::decay_t<decltype(*v)>>::encode(*v, out);
    } else if constexpr (k == TypeKind::Record) {
      return encodeRecord(TypeOf<T>(), &v, out);
    } else {
      return Error::New("json: unsupported type " + NameOf<T>());
    }
  }

  static Error decode(const JSON& j, T& v) {
    constexpr TypeKind k = kindOf();
    if constexpr (k == TypeKind::Bool) {
      if (!j.is_boolean()) return JSONTypeError(j, "bool");
      v = j.get<bool>();
      return {};
    } else if constexpr (k == TypeKind::Enum) {
      std::underlying_type_t<T> u{};
      if (Error e = JSONToNumber(j, u, NameOf<T>())) return e;
      v = static_cast<T>(u);
      return {};
    } else if constexpr (k == TypeKind::Int || k == TypeKind::Uint || k == TypeKind::Float) {
      return JSONToNumber(j, v, NameOf<T>());
    } else if constexpr (k == TypeKind::String) {
      if (!j.is_string()) return JSONTypeError(j, "std::string");
      v = j.get_ref<const std::string&>();
      return {};
    } else if constexpr (k == TypeKind::Bytes) {
      v.clear();
      if (j.is_null()) return {};
      if (!j.is_string()) return JSONTypeError(j, "std::vector<uint8_t>");
      return Base64Decode(j.get_ref<const std::string&>(), v);
    } else if constexpr (k == TypeKind::Time) {
      if (!j.is_string()) return JSONTypeError(j, NameOf<T>());
      std::chrono::system_clock::time_point t;
      if (Error e = ParseRFC3339(j.get_ref<const std::string&>(), t)) return e;
      v = std::chrono::time_point_cast<typename T::duration>(t);
      return {};
    } else if constexpr (k == TypeKind::Duration) {
      int64_t ns = 0;
      if (Error e = JSONToNumber(j, ns, NameOf<T>())) return e;
      v = std::chrono::duration_cast<T>(std::chrono::nanoseconds(ns));
      return {};
    } else if constexpr (k == TypeKind::RawJSON) {
      auto text = DumpJSON(j);
      if (!text.ok()) return text.error();
      v.text = std::move(*text);
      return {};
    } else if constexpr (k == TypeKind::Dynamic) {
      v = j;
      return {};
    } else if constexpr (k == TypeKind::OwnJSON) {
      return v.FromJSON(j);
    } else if constexpr (k == TypeKind::OwnText) {
      if (!j.is_string()) return JSONTypeError(j, NameOf<T>());
      return v.FromText(j.get_ref<const std::string&>());
    } else if constexpr (k == TypeKind::Sequence) {
      v.clear();
      if (j.is_null()) return {};
      if (!j.is_array()) return JSONTypeError(j, NameOf<T>());
      v.resize(j.size());
      for (size_t i = 0; i < j.size(); i++) {
        if constexpr (std::is_same_v<typename T::value_type, bool>) {
          bool b = false;
          if (Error e = decodeNotNull(j[i], b)) return e;
          v[i] = b;
        } else {
          if (Error e = decodeNotNull(j[i], v[i])) return e;
        }
      }
      return {};
    } else if constexpr (k == TypeKind::Array) {
      if (!j.is_array()) return JSONTypeError(j, NameOf<T>());
      // As many elements as both sides have; the rest stay zero.
      v = T{};
      for (size_t i = 0; i < j.size() && i < v.size(); i++) {
        if (Error e = decodeNotNull(j[i], v[i])) return e;
      }
      return {};
    } else if constexpr (k == TypeKind::Map) {
      v.clear();
      if (j.is_null()) return {};
      if (!j.is_object()) return JSONTypeError(j, NameOf<T>());
      for (const auto& [text, val] : j.get_ref<const JSON::object_t&>()) {
        typename T::key_type key{};
        if (Error e = keyFromText(text, key)) return e;
        typename T::mapped_type m{};
        if (Error e = decodeNotNull(val, m)) return e;
        v[std::move(key)] = std::move(m);
      }
      return {};
    } else if constexpr (k == TypeKind::Reference) {
      if (j.is_null()) {
        v = T{};
        return {};
      }
      using E = std::decay_t<decltype(*v)>;
      E e{};
      if (Error err = codec<E>::decode(j, e)) return err;
      if constexpr (isShared<T>::value)
        v = std::make_shared<E>(std::move(e));
      else
        v = std::move(e);
      return {};
    } else if constexpr (k == TypeKind::Record) {
      return decodeRecord(TypeOf<T>(), j, &v);
    } else {
      (void)v;
      return Error::New("json: unsupported type " + NameOf<T>());
    }
  }

  static bool isEmpty(const T& v) {
    constexpr TypeKind k = kindOf();
    if constexpr (k == TypeKind::Bool)
      return !v;
    else if constexpr (k == TypeKind::Enum || k == TypeKind::Int || k == TypeKind::Uint ||
                       k == TypeKind::Float)
      return v == T{};
    else if constexpr (k == TypeKind::Duration)
      return v.count() == 0;
    else if constexpr (k == TypeKind::String || k == TypeKind::Bytes || k == TypeKind::Sequence ||
                       k == TypeKind::Map)
      return v.empty();
    else if constexpr (k == TypeKind::Array)
      return std::tuple_size_v<T> == 0;
    else if constexpr (k == TypeKind::Reference)
      return !v;
    else if constexpr (k == TypeKind::Dynamic)
      return v.is_null();
    else if constexpr (k == TypeKind::RawJSON)
      return v.text.empty();
    else
      return false;
  }

  static bool isZero(const T& v) {
    constexpr TypeKind k = kindOf();
    if constexpr (k == TypeKind::Record)
      return recordIsZero(TypeOf<T>(), &v);
    else if constexpr (k == TypeKind::Array) {
      for (const auto& e : v)
        if (!codec<std::decay_t<decltype(e)>>::isZero(e)) return false;
      return true;
    } else if constexpr (k == TypeKind::Time)
      return v.time_since_epoch().count() == 0;
    else if constexpr (k == TypeKind::Sequence || k == TypeKind::Map)
      return v.empty();
    else if constexpr (k == TypeKind::Bytes || k == TypeKind::String || k == TypeKind::Bool ||
                       k == TypeKind::Enum || k == TypeKind::Int || k == TypeKind::Uint ||
                       k == TypeKind::Float || k == TypeKind::Duration ||
                       k == TypeKind::Reference || k == TypeKind::Dynamic || k == TypeKind::RawJSON)
      return isEmpty(v);
    else if constexpr (std::equality_comparable<T> && std::is_default_constructible_v<T>)
      return v == T{};
    else
      return false;
  }

  static constexpr TypeKind kindOf() {
    if constexpr (std::is_same_v<T, bool>)
      return TypeKind::Bool;
    else if constexpr (std::is_enum_v<T>)
      return TypeKind::Enum;
    else if constexpr (isInteger<T>)
      return std::is_signed_v<T> ? TypeKind::Int : TypeKind::Uint;
    else if constexpr (std::is_floating_point_v<T>)
      return TypeKind::Float;
    else if constexpr (std::is_same_v<T, std::string>)
      return TypeKind::String;
    else if constexpr (std::is_same_v<T, std::vector<uint8_t>>)
      return TypeKind::Bytes;
    else if constexpr (isTimePoint<T>::value)
      return TypeKind::Time;
    else if constexpr (isDuration<T>::value)
      return TypeKind::Duration;
    else if constexpr (std::is_same_v<T, RawJSON>)
      return TypeKind::RawJSON;
    else if constexpr (std::is_same_v<T, JSON>)
      return TypeKind::Dynamic;
    else if constexpr (isChannel<T>::value)
      return TypeKind::Channel;
    else if constexpr (HasOwnJSON<T>)
      return TypeKind::OwnJSON;
    else if constexpr (HasOwnText<T>)
      return TypeKind::OwnText;
    else if constexpr (isStdArray<T>::value)
      return TypeKind::Array;
    else if constexpr (isMap<T>::value)
      return TypeKind::Map;
    else if constexpr (isVector<T>::value)
      return TypeKind::Sequence;
    else if constexpr (isShared<T>::value || isOptional<T>::value)
      return TypeKind::Reference;
    else if constexpr (HasRecordDecl<T>)
      return TypeKind::Record;
    else
      return TypeKind::Unsupported;
  }

  // Map keys: strings, integers, floats, or types with a text form.
  template <class K>
  static Error keyText(const K& key, std::string& out) {
    if constexpr (std::is_enum_v<K>) {
      return keyText(static_cast<std::underlying_type_t<K>>(key), out);
    } else if constexpr (std::is_same_v<K, std::string>) {
      out = key;
      return {};
    } else if constexpr (isInteger<K>) {
      out.clear();
      if constexpr (std::is_signed_v<K>)
        WriteJSONNumber(out, static_cast<int64_t>(key));
      else
        WriteJSONNumber(out, static_cast<uint64_t>(key));
      return {};
    } else if constexpr (std::is_floating_point_v<K>) {
      out.clear();
      return WriteJSONNumber(out, static_cast<double>(key));
    } else if constexpr (HasOwnText<K>) {
      out = key.ToText();
      return {};
    } else {
      return Error::New("json: unsupported map key type " + NameOf<K>());
    }
  }

  template <class K>
  static Error keyFromText(const std::string& text, K& key) {
    if constexpr (std::is_enum_v<K>) {
      std::underlying_type_t<K> u{};
      if (Error e = keyFromText(text, u)) return e;
      key = static_cast<K>(u);
      return {};
    } else if constexpr (std::is_same_v<K, std::string>) {
      key = text;
      return {};
    } else if constexpr (isInteger<K> || std::is_floating_point_v<K>) {
      // A key is the text of a number; anything else in it is an error.
      auto parsed = ParseJSON(text);
      if (!parsed.ok() || !parsed->is_number() || text.empty() || text[0] == ' ' ||
          text.back() == ' ')
        return Error::New("json: cannot decode map key " + Quote(text) + " into " + NameOf<K>());
      return JSONToNumber(*parsed, key, NameOf<K>());
    } else if constexpr (HasOwnText<K>) {
      return key.FromText(text);
    } else {
      (void)text;
      (void)key;
      return Error::New("json: unsupported map key type " + NameOf<K>());
    }
  }
};

template <class T>
void fillDesc(TypeDesc& d) {
  using C = codec<T>;
  d.kind = C::kindOf();
  d.name = NameOf<T>();
  d.qualName = Demangle(typeid(T).name());
  d.encode = [](const void* v, std::string& out) {
    return C::encode(*static_cast<const T*>(v), out);
  };
  d.decode = [](const JSON& j, void* v) { return C::decode(j, *static_cast<T*>(v)); };
  d.isEmpty = [](const void* v) { return C::isEmpty(*static_cast<const T*>(v)); };
  d.isZero = [](const void* v) { return C::isZero(*static_cast<const T*>(v)); };
  if constexpr (std::is_integral_v<T> || std::is_floating_point_v<T>) {
    d.bits = static_cast<int>(sizeof(T) * 8);
  }
  if constexpr (std::is_enum_v<T>) {
    d.bits = static_cast<int>(sizeof(T) * 8);
    if constexpr (HasEnumDecl<T>) {
      const EnumDecl& e = kivo_enum_decl(static_cast<T*>(nullptr));
      d.declName = UnqualifiedName(e.name);
      d.doc = e.doc;
      d.consts = [] { return kivo_enum_decl(static_cast<T*>(nullptr)).consts; };
    } else {
      d.declName = UnqualifiedName(d.name);
    }
  } else if constexpr (C::kindOf() == TypeKind::Sequence || C::kindOf() == TypeKind::Array ||
                       C::kindOf() == TypeKind::Channel) {
    d.elem = &TypeOf<typename T::value_type>;
    if constexpr (isStdArray<T>::value) d.length = std::tuple_size_v<T>;
  } else if constexpr (C::kindOf() == TypeKind::Map) {
    d.elem = &TypeOf<typename T::mapped_type>;
    d.key = &TypeOf<typename T::key_type>;
    using K = typename T::key_type;
    d.keyToText = [](const void* k, std::string& out) {
      return C::keyText(*static_cast<const K*>(k), out);
    };
    d.keyFromText = [](const std::string& text, void* k) {
      return C::keyFromText(text, *static_cast<K*>(k));
    };
  } else if constexpr (C::kindOf() == TypeKind::Reference) {
    using E = std::decay_t<decltype(*std::declval<T&>())>;
    d.elem = &TypeOf<E>;
    d.deref = [](void* v, bool create) -> void* {
      T& r = *static_cast<T*>(v);
      if (!r) {
        if (!create) return nullptr;
        if constexpr (isShared<T>::value)
          r = std::make_shared<E>();
        else
          r.emplace();
      }
      return &*r;
    };
    d.cderef = [](const void* v) -> const void* {
      const T& r = *static_cast<const T*>(v);
      return r ? &*r : nullptr;
    };
  } else if constexpr (C::kindOf() == TypeKind::Record) {
    const RecordDecl& r = kivo_record_decl(static_cast<T*>(nullptr));
    d.declName = UnqualifiedName(r.name);
    d.doc = r.doc;
    d.declared = []() -> const std::vector<FieldDesc>& {
      return kivo_record_decl(static_cast<T*>(nullptr)).fields;
    };
  }
}

}  // namespace typedesc_detail

template <class T>
const TypeDesc& TypeOf() {
  static const TypeDesc d(&typedesc_detail::fillDesc<T>);
  return d;
}

template <class T>
Error EncodeJSON(const T& v, std::string& out) {
  return typedesc_detail::codec<T>::encode(v, out);
}

template <class T>
Error DecodeJSON(const JSON& j, T& v) {
  return typedesc_detail::decodeNotNull(j, v);
}

}  // namespace kivo
