#pragma once
// XML property lists: a small value tree read with pugixml (dict, array, string,
// integer, real, true/false), plus the "{x,y}" and "{{x,y},{w,h}}" strings that
// sprite sheets use. Malformed input never fails loudly: it reads as an empty dict.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class PlistValue {
 public:
  enum class Type { None, Dict, Array, String, Integer, Real, Bool };
  using Dict = std::map<std::string, PlistValue>;
  using Array = std::vector<PlistValue>;

  PlistValue() = default;  // None
  static PlistValue makeDict(Dict d = {});
  static PlistValue makeArray(Array a = {});
  static PlistValue makeString(std::string s);
  static PlistValue makeInteger(int64_t v);
  static PlistValue makeReal(double v);
  static PlistValue makeBool(bool v);

  Type type() const { return type_; }
  bool isNone() const { return type_ == Type::None; }
  bool isDict() const { return type_ == Type::Dict; }
  bool isArray() const { return type_ == Type::Array; }
  bool isString() const { return type_ == Type::String; }
  bool isInteger() const { return type_ == Type::Integer; }
  bool isReal() const { return type_ == Type::Real; }
  bool isBool() const { return type_ == Type::Bool; }

  // Lookups never fail: a missing key, an index out of range or a value of
  // another kind gives a None value.
  const PlistValue& operator[](const std::string& key) const;
  const PlistValue& operator[](size_t index) const;
  const PlistValue* find(const std::string& key) const;
  size_t size() const;  // entries of a dict or array, 0 otherwise

  // Conversions: a string of the wrong kind gives the fallback; integers, reals
  // and booleans convert among themselves, and a string holding a number reads
  // as that number (sheets written by other tools store "2" as a string).
  std::string asString(const std::string& fallback = "") const;
  int64_t asInteger(int64_t fallback = 0) const;
  double asReal(double fallback = 0) const;
  bool asBool(bool fallback = false) const;

  // Empty containers when the value is of another kind.
  const Dict& dict() const;
  const Array& array() const;
  Dict& mutableDict();  // turns a non-dict value into an empty dict first

  bool operator==(const PlistValue& other) const = default;

 private:
  Type type_ = Type::None;
  std::string string_;
  int64_t integer_ = 0;
  double real_ = 0;
  bool bool_ = false;
  Dict dict_;
  Array array_;
};

// Parses a whole document; the root is the first value inside <plist> (or the
// document element itself when there is no <plist> wrapper). None when the text
// is not a well-formed property list.
PlistValue parsePlist(std::string_view xml);

// The root dictionary of a property-list file; empty when the file is missing,
// unreadable, malformed or its root is not a dict.
PlistValue::Dict readPlistDict(const std::string& path);

// A property-list document for a value tree; `parsePlist` reads it back.
std::string writePlist(const PlistValue& root);

struct PlistPoint {
  float x = 0;
  float y = 0;
  bool operator==(const PlistPoint&) const = default;
};

struct PlistRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool operator==(const PlistRect&) const = default;
};

// "{x,y}" (also used for sizes as "{w,h}"); spaces allowed around numbers.
std::optional<PlistPoint> parsePlistPoint(std::string_view text);
// "{{x,y},{w,h}}".
std::optional<PlistRect> parsePlistRect(std::string_view text);

}  // namespace eng
