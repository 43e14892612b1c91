/*
 * Turns XML property lists into a tree of typed values and back, and reads the brace notation for
 * points and rectangles held in strings. Parsing goes through pugixml and then a recursive
 * conversion in which one bad element rejects the whole document, leaving a None value. Reading
 * the tree does not fail: lookups that miss give a shared None value, and the typed getters return
 * the caller's fallback when a value does not convert. Writing walks the same tree and leaves None
 * values out.
 */
#include "engine/plist.h"

#include <charconv>
#include <cmath>
#include <pugixml.hpp>
#include <sstream>

#include "engine/file_utils.h"

namespace eng {

namespace {

// One shared constant lets the lookup operators return a reference even when there is nothing to
// refer to.
const PlistValue& noneValue() {
  static const PlistValue none;
  return none;
}

const PlistValue::Dict& emptyDict() {
  static const PlistValue::Dict d;
  return d;
}

const PlistValue::Array& emptyArray() {
  static const PlistValue::Array a;
  return a;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// The whole text must be one number, apart from blanks around it: " +12 " gives 12, "12px" gives
// nothing, and "1.5" read as an integer gives nothing. Values too large for T fail rather than
// wrap.
template <typename T>
std::optional<T> parseNumber(std::string_view text) {
  text = trim(text);
  // from_chars does not accept a leading plus sign, so it is dropped here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Deeper nesting than any real sheet or table is treated as malformed, so a
// hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 64;

// An empty result means malformed and is passed straight up through every level, so no partly read
// tree gets out. Element names not handled below count as malformed too.
std::optional<PlistValue> convert(const pugi::xml_node& node, int depth) {
  if (depth > kMaxDepth) return std::nullopt;
  std::string_view name = node.name();
  if (name == "dict") {
    PlistValue out = PlistValue::makeDict();
    auto& d = out.mutableDict();
    // Keys and values are siblings in the XML, so each round reads a key element and then the next
    // element as its value. Comments and layout text between them are skipped.
    pugi::xml_node child = node.first_child();
    for (; child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      if (std::string_view(child.name()) != "key") return std::nullopt;
      std::string key = child.text().get();
      pugi::xml_node value = child.next_sibling();
      while (value && value.type() != pugi::node_element) value = value.next_sibling();
      if (!value) return std::nullopt;
      auto v = convert(value, depth + 1);
      if (!v) return std::nullopt;
      // A key that occurs twice keeps its last value.
      d[key] = std::move(*v);
      // Moves on to the value just read, so the loop's own step lands on what follows it;
      // otherwise the value would be taken for a key and rejected.
      child = value;
    }
    return out;
  }
  if (name == "array") {
    PlistValue::Array a;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      auto v = convert(child, depth + 1);
      if (!v) return std::nullopt;
      a.push_back(std::move(*v));
    }
    return PlistValue::makeArray(std::move(a));
  }
  if (name == "string") return PlistValue::makeString(node.text().get());
  if (name == "integer") {
    auto v = parseNumber<int64_t>(node.text().get());
    if (!v) return std::nullopt;
    return PlistValue::makeInteger(*v);
  }
  if (name == "real") {
    auto v = parseNumber<double>(node.text().get());
    if (!v) return std::nullopt;
    return PlistValue::makeReal(*v);
  }
  if (name == "true") return PlistValue::makeBool(true);
  if (name == "false") return PlistValue::makeBool(false);
  return std::nullopt;
}

void emit(pugi::xml_node parent, const PlistValue& v) {
  switch (v.type()) {
    case PlistValue::Type::None:
      break;
    case PlistValue::Type::Dict: {
      pugi::xml_node d = parent.append_child("dict");
      for (const auto& [key, value] : v.dict()) {
        // The key has to be skipped with the value: a key followed by no value is something
        // convert rejects when the file is read back.
        if (value.isNone()) continue;
        d.append_child("key").text().set(key.c_str());
        emit(d, value);
      }
      break;
    }
    case PlistValue::Type::Array: {
      pugi::xml_node a = parent.append_child("array");
      // A None element writes nothing, so the later elements move up: 1, None, 2 reads back as 1,
      // 2.
      for (const auto& value : v.array()) emit(a, value);
      break;
    }
    case PlistValue::Type::String:
      parent.append_child("string").text().set(v.asString().c_str());
      break;
    case PlistValue::Type::Integer:
      parent.append_child("integer").text().set(std::to_string(v.asInteger()).c_str());
      break;
    case PlistValue::Type::Real: {
      char buf[64];
      // to_chars writes the shortest text that reads back as the same double, whatever the locale,
      // but adds no terminator, so one is placed at the returned end.
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.asReal());
      *end = '\0';
      parent.append_child("real").text().set(buf);
      break;
    }
    case PlistValue::Type::Bool:
      parent.append_child(v.asBool() ? "true" : "false");
      break;
  }
}

// Takes the text up to the next comma or closing brace and leaves that character for takeChar. The
// text is consumed even when it is not a number, so callers must give up on an empty result.
std::optional<float> takeNumber(std::string_view& s) {
  s = trim(s);
  size_t n = 0;
  while (n < s.size() && s[n] != ',' && s[n] != '}') ++n;
  auto v = parseNumber<float>(s.substr(0, n));
  s.remove_prefix(n);
  // No geometry is infinite or NaN, and NaN slips past every range check after.
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

// Leading blanks are dropped even on a mismatch, which is why blanks may stand before any brace or
// comma.
bool takeChar(std::string_view& s, char c) {
  s = trim(s);
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

// Advances the caller's view past the closing brace, so parsePlistRect can read two points in a
// row from the same text.
std::optional<PlistPoint> takePoint(std::string_view& s) {
  if (!takeChar(s, '{')) return std::nullopt;
  auto x = takeNumber(s);
  if (!x || !takeChar(s, ',')) return std::nullopt;
  auto y = takeNumber(s);
  if (!y || !takeChar(s, '}')) return std::nullopt;
  return PlistPoint{*x, *y};
}

}  // namespace

PlistValue PlistValue::makeDict(Dict d) {
  PlistValue v;
  v.type_ = Type::Dict;
  v.dict_ = std::move(d);
  return v;
}

PlistValue PlistValue::makeArray(Array a) {
  PlistValue v;
  v.type_ = Type::Array;
  v.array_ = std::move(a);
  return v;
}

PlistValue PlistValue::makeString(std::string s) {
  PlistValue v;
  v.type_ = Type::String;
  v.string_ = std::move(s);
  return v;
}

PlistValue PlistValue::makeInteger(int64_t i) {
  PlistValue v;
  v.type_ = Type::Integer;
  v.integer_ = i;
  return v;
}

PlistValue PlistValue::makeReal(double r) {
  PlistValue v;
  v.type_ = Type::Real;
  v.real_ = r;
  return v;
}

PlistValue PlistValue::makeBool(bool b) {
  PlistValue v;
  v.type_ = Type::Bool;
  v.bool_ = b;
  return v;
}

// A missing key or a value that is not a dict gives None, so lookups can be chained without checks
// between them; use find to learn whether the key is there.
const PlistValue& PlistValue::operator[](const std::string& key) const {
  const PlistValue* v = find(key);
  return v ? *v : noneValue();
}

// An index past the end gives None as well, not an error.
const PlistValue& PlistValue::operator[](size_t index) const {
  if (type_ != Type::Array || index >= array_.size()) return noneValue();
  return array_[index];
}

const PlistValue* PlistValue::find(const std::string& key) const {
  if (type_ != Type::Dict) return nullptr;
  auto it = dict_.find(key);
  return it == dict_.end() ? nullptr : &it->second;
}

size_t PlistValue::size() const {
  if (type_ == Type::Dict) return dict_.size();
  if (type_ == Type::Array) return array_.size();
  return 0;
}

// Only a real string is returned; an integer 5 gives the fallback, not "5".
std::string PlistValue::asString(const std::string& fallback) const {
  return type_ == Type::String ? string_ : fallback;
}

// Reals are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. Strings must hold a whole number:
// "2.5" gives the fallback here, although asReal reads it as 2.5.
int64_t PlistValue::asInteger(int64_t fallback) const {
  switch (type_) {
    case Type::Integer:
      return integer_;
    case Type::Real:
      // Out-of-range and NaN reals have no integer value.
      if (real_ >= -9.2e18 && real_ <= 9.2e18) return static_cast<int64_t>(real_);
      return fallback;
    case Type::Bool:
      return bool_ ? 1 : 0;
    case Type::String:
      return parseNumber<int64_t>(string_).value_or(fallback);
    default:
      return fallback;
  }
}

double PlistValue::asReal(double fallback) const {
  switch (type_) {
    case Type::Integer:
      // Integers beyond 2 to the 53rd may lose their lowest digits here.
      return static_cast<double>(integer_);
    case Type::Real:
      return real_;
    case Type::Bool:
      return bool_ ? 1 : 0;
    case Type::String:
      return parseNumber<double>(string_).value_or(fallback);
    default:
      return fallback;
  }
}

bool PlistValue::asBool(bool fallback) const {
  switch (type_) {
    case Type::Bool:
      return bool_;
    case Type::Integer:
      return integer_ != 0;
    case Type::Real:
      return real_ != 0;
    case Type::String:
      // Words match by exact case, so "yes" falls through to the number test, fails it and gives
      // the fallback, while "2" counts as true.
      if (string_ == "true" || string_ == "YES") return true;
      if (string_ == "false" || string_ == "NO") return false;
      if (auto n = parseNumber<int64_t>(string_)) return *n != 0;
      return fallback;
    default:
      return fallback;
  }
}

// The reference points into this value, or to a shared empty dict when the type differs, so
// looping over a missing entry does nothing.
const PlistValue::Dict& PlistValue::dict() const { return type_ == Type::Dict ? dict_ : emptyDict(); }

const PlistValue::Array& PlistValue::array() const { return type_ == Type::Array ? array_ : emptyArray(); }

// A value of another type is replaced by an empty dict and its old content is lost, so check the
// type first if that content matters.
PlistValue::Dict& PlistValue::mutableDict() {
  if (type_ != Type::Dict) *this = makeDict();
  return dict_;
}

PlistValue parsePlist(std::string_view xml) {
  pugi::xml_document doc;
  // A string or key of blanks only is a value, not layout.
  pugi::xml_parse_result ok =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  // Broken XML, an empty document and a malformed tree all come back as None; the caller cannot
  // tell them apart.
  if (!ok) return {};
  pugi::xml_node root = doc.document_element();
  if (!root) return {};
  // The outer plist element is optional: a bare dict is accepted as the root. Inside a plist only
  // the first element counts.
  if (std::string_view(root.name()) == "plist") {
    pugi::xml_node first = root.first_child();
    while (first && first.type() != pugi::node_element) first = first.next_sibling();
    if (!first) return {};
    root = first;
  }
  return convert(root, 0).value_or(PlistValue());
}

PlistValue::Dict readPlistDict(const std::string& path) {
  std::optional<std::string> text = FileUtils::readFile(path);
  if (!text) return {};
  // The dict is copied into the return value before the temporary that owns it goes away;
  // returning a reference here would leave it dangling.
  return parsePlist(*text).dict();
}

std::string writePlist(const PlistValue& root) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  doc.append_child(pugi::node_doctype)
      .set_value(
          "plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"");
  pugi::xml_node plist = doc.append_child("plist");
  plist.append_attribute("version") = "1.0";
  // A None root leaves the plist element empty, which parsePlist reads back as None.
  emit(plist, root);
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

std::optional<PlistPoint> parsePlistPoint(std::string_view text) {
  auto p = takePoint(text);
  // Text left after the closing brace makes the whole point invalid, so "{1,2}x" is refused while
  // trailing blanks are allowed.
  if (!p || !trim(text).empty()) return std::nullopt;
  return p;
}

// The outer braces hold two points, origin and then size: "{{2,3},{32,16}}" gives x 2, y 3, width
// 32 and height 16. Negative sizes are not rejected here.
std::optional<PlistRect> parsePlistRect(std::string_view text) {
  if (!takeChar(text, '{')) return std::nullopt;
  auto origin = takePoint(text);
  if (!origin || !takeChar(text, ',')) return std::nullopt;
  auto size = takePoint(text);
  if (!size || !takeChar(text, '}') || !trim(text).empty()) return std::nullopt;
  return PlistRect{origin->x, origin->y, size->x, size->y};
}

}  // namespace eng
