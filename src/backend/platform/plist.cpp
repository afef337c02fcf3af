#include "backend/platform/plist.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "core/crypto.h"
#include "core/text.h"

namespace qa {
namespace {

// ---- XML writer ----

void write_text(std::string& out, const std::string& text) {
  if (!utf8_valid(text)) throw std::invalid_argument("plist text is not valid UTF-8");
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      throw std::invalid_argument("plist text holds a control character");
    }
  }
  out += escape_markup(text, false);
}

void write_value(std::string& out, const Json& v, int depth) {
  const std::string indent(static_cast<size_t>(depth), '\t');
  if (v.is_object()) {
    if (v.empty()) {
      out += indent + "<dict/>\n";
      return;
    }
    out += indent + "<dict>\n";
    for (const auto& [key, item] : v.items()) {
      out += indent + "\t<key>";
      write_text(out, key);
      out += "</key>\n";
      write_value(out, item, depth + 1);
    }
    out += indent + "</dict>\n";
  } else if (v.is_array()) {
    if (v.empty()) {
      out += indent + "<array/>\n";
      return;
    }
    out += indent + "<array>\n";
    for (const auto& item : v) write_value(out, item, depth + 1);
    out += indent + "</array>\n";
  } else if (v.is_string()) {
    out += indent + "<string>";
    write_text(out, v.get_ref<const std::string&>());
    out += "</string>\n";
  } else if (v.is_boolean()) {
    out += indent + (v.get<bool>() ? "<true/>\n" : "<false/>\n");
  } else if (v.is_number_integer()) {
    out += indent + "<integer>" + v.dump() + "</integer>\n";
  } else if (v.is_number_float()) {
    // JSON writes NaN and infinity as null, which no reader takes for a real.
    if (!std::isfinite(v.get<double>()))
      throw std::invalid_argument("a plist real must be a finite number");
    out += indent + "<real>" + v.dump() + "</real>\n";
  } else {
    throw std::invalid_argument("a plist cannot hold null");
  }
}

// ---- XML reader: the plist subset (no attributes needed, entities, comments) ----

constexpr int MAX_DEPTH = 128;

class XmlReader {
 public:
  explicit XmlReader(std::string_view s) : s_(s) {}

  std::optional<Json> document() {
    skip_misc();
    std::string name;
    bool empty = false;
    if (!start_tag(name, empty) || name != "plist" || empty) return std::nullopt;
    skip_misc();
    auto value = parse_value(0);
    if (!value) return std::nullopt;
    skip_misc();
    if (!end_tag("plist")) return std::nullopt;
    skip_misc();
    if (pos_ != s_.size()) return std::nullopt;
    return value;
  }

 private:
  bool starts(std::string_view t) const { return s_.substr(pos_, t.size()) == t; }

  bool skip_past(std::string_view t) {
    auto at = s_.find(t, pos_);
    if (at == std::string_view::npos) return false;
    pos_ = at + t.size();
    return true;
  }

  // White space, comments, processing instructions and the document type.
  void skip_misc() {
    for (;;) {
      while (pos_ < s_.size() &&
             (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) {
        ++pos_;
      }
      if (starts("<!--")) {
        if (!skip_past("-->")) pos_ = s_.size();
      } else if (starts("<?")) {
        if (!skip_past("?>")) pos_ = s_.size();
      } else if (starts("<!DOCTYPE")) {
        int brackets = 0;
        for (; pos_ < s_.size(); ++pos_) {
          if (s_[pos_] == '[') ++brackets;
          if (s_[pos_] == ']') --brackets;
          if (s_[pos_] == '>' && brackets <= 0) break;
        }
        if (pos_ < s_.size()) ++pos_;
      } else {
        return;
      }
    }
  }

  bool start_tag(std::string& name, bool& empty) {
    if (!starts("<") || starts("</")) return false;
    auto close = s_.find('>', pos_);
    if (close == std::string_view::npos) return false;
    std::string_view inner = s_.substr(pos_ + 1, close - pos_ - 1);
    empty = !inner.empty() && inner.back() == '/';
    if (empty) inner.remove_suffix(1);
    auto end = inner.find_first_of(" \t\r\n");
    name = std::string(inner.substr(0, end));
    pos_ = close + 1;
    return !name.empty();
  }

  bool end_tag(std::string_view name) {
    if (!starts("</")) return false;
    auto close = s_.find('>', pos_);
    if (close == std::string_view::npos) return false;
    std::string_view inner = s_.substr(pos_ + 2, close - pos_ - 2);
    while (!inner.empty() && (inner.back() == ' ' || inner.back() == '\t' || inner.back() == '\n' ||
                              inner.back() == '\r')) {
      inner.remove_suffix(1);
    }
    if (inner != name) return false;
    pos_ = close + 1;
    return true;
  }

  // Character data up to the next tag, entities and CDATA decoded.
  std::optional<std::string> text() {
    std::string out;
    while (pos_ < s_.size()) {
      if (starts("<![CDATA[")) {
        auto end = s_.find("]]>", pos_ + 9);
        if (end == std::string_view::npos) return std::nullopt;
        out.append(s_.substr(pos_ + 9, end - pos_ - 9));
        pos_ = end + 3;
      } else if (starts("<!--")) {
        if (!skip_past("-->")) return std::nullopt;
      } else if (s_[pos_] == '<') {
        break;
      } else if (s_[pos_] == '&') {
        auto semi = s_.find(';', pos_);
        if (semi == std::string_view::npos) return std::nullopt;
        std::string_view ent = s_.substr(pos_ + 1, semi - pos_ - 1);
        if (ent == "lt")
          out += '<';
        else if (ent == "gt")
          out += '>';
        else if (ent == "amp")
          out += '&';
        else if (ent == "quot")
          out += '"';
        else if (ent == "apos")
          out += '\'';
        else if (ent.size() > 1 && ent[0] == '#') {
          const bool hex = ent[1] == 'x' || ent[1] == 'X';
          std::string digits(ent.substr(hex ? 2 : 1));
          if (digits.empty()) return std::nullopt;
          std::size_t used = 0;
          unsigned long cp = 0;
          try {
            cp = std::stoul(digits, &used, hex ? 16 : 10);
          } catch (...) {
            return std::nullopt;
          }
          if (used != digits.size() || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return std::nullopt;
          }
          utf8_append(out, static_cast<char32_t>(cp));
        } else {
          return std::nullopt;
        }
        pos_ = semi + 1;
      } else {
        out += s_[pos_++];
      }
    }
    return out;
  }

  // Text element: <name>text</name> or <name/>.
  std::optional<std::string> text_body(const std::string& name, bool empty) {
    if (empty) return std::string();
    auto t = text();
    if (!t || !end_tag(name)) return std::nullopt;
    return t;
  }

  std::optional<Json> parse_value(int depth) {
    if (depth > MAX_DEPTH) return std::nullopt;
    std::string name;
    bool empty = false;
    if (!start_tag(name, empty)) return std::nullopt;
    if (name == "dict") {
      Json obj = Json::object();
      if (empty) return obj;
      for (;;) {
        skip_misc();
        if (end_tag("dict")) return obj;
        std::string key_tag;
        bool key_empty = false;
        if (!start_tag(key_tag, key_empty) || key_tag != "key") return std::nullopt;
        auto key = text_body(key_tag, key_empty);
        if (!key) return std::nullopt;
        skip_misc();
        auto value = parse_value(depth + 1);
        if (!value) return std::nullopt;
        obj[*key] = std::move(*value);
      }
    }
    if (name == "array") {
      Json arr = Json::array();
      if (empty) return arr;
      for (;;) {
        skip_misc();
        if (end_tag("array")) return arr;
        auto value = parse_value(depth + 1);
        if (!value) return std::nullopt;
        arr.push_back(std::move(*value));
      }
    }
    if (name == "true" || name == "false") {
      if (!empty && !end_tag(name)) return std::nullopt;
      return Json(name == "true");
    }
    auto body = text_body(name, empty);
    if (!body) return std::nullopt;
    if (name == "string" || name == "date") return Json(*body);
    if (name == "data") {
      auto bytes = base64_decode_lenient(*body);
      if (!bytes) return std::nullopt;
      return Json(*bytes);
    }
    const std::string number = trim(*body);
    try {
      std::size_t used = 0;
      if (name == "integer") {
        long long v = std::stoll(number, &used, 10);
        if (used == number.size()) return Json(v);
      } else if (name == "real") {
        // strtod, not stod: stod refuses a tiny (subnormal) value that the writer
        // writes, so a written plist would not read again.
        char* end = nullptr;
        const double v = std::strtod(number.c_str(), &end);
        if (!number.empty() && end == number.c_str() + number.size() && std::isfinite(v))
          return Json(v);
      }
    } catch (...) {
    }
    return std::nullopt;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

// ---- binary reader ("bplist00") ----

class BinaryReader {
 public:
  explicit BinaryReader(std::string_view s) : s_(s) {}

  std::optional<Json> document() {
    if (s_.size() < 8 + 32 || s_.substr(0, 8) != "bplist00") return std::nullopt;
    const std::size_t t = s_.size() - 32;
    offset_size_ = static_cast<unsigned char>(s_[t + 6]);
    ref_size_ = static_cast<unsigned char>(s_[t + 7]);
    auto count = be(t + 8, 8);
    auto top = be(t + 16, 8);
    auto table = be(t + 24, 8);
    if (!count || !top || !table || offset_size_ == 0 || offset_size_ > 8 || ref_size_ == 0 ||
        ref_size_ > 8 || *top >= *count || *table >= t || *count > (t - *table) / offset_size_) {
      return std::nullopt;
    }
    count_ = *count;
    table_ = *table;
    return object(*top, 0);
  }

 private:
  std::optional<std::uint64_t> be(std::uint64_t at, std::size_t n) const {
    if (at > s_.size() || n > s_.size() - at) return std::nullopt;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(s_[at + i]);
    return v;
  }

  // Object count that follows a marker: the low nibble, or an integer object after it.
  std::optional<std::uint64_t> length(unsigned low, std::uint64_t& at) const {
    if (low != 0xF) return low;
    auto marker = be(at, 1);
    if (!marker || (*marker & 0xF0) != 0x10) return std::nullopt;
    const std::size_t n = std::size_t{1} << (*marker & 0x0F);
    if (n > 8) return std::nullopt;
    auto v = be(at + 1, n);
    at += 1 + n;
    return v;
  }

  std::optional<Json> object(std::uint64_t ref, int depth) const {
    if (depth > MAX_DEPTH || ref >= count_) return std::nullopt;
    auto offset = be(table_ + ref * offset_size_, offset_size_);
    if (!offset) return std::nullopt;
    auto marker = be(*offset, 1);
    if (!marker) return std::nullopt;
    const unsigned type = static_cast<unsigned>(*marker >> 4);
    const unsigned low = static_cast<unsigned>(*marker & 0x0F);
    std::uint64_t at = *offset + 1;
    switch (type) {
      case 0x0:
        if (low == 0x8) return Json(false);
        if (low == 0x9) return Json(true);
        return std::nullopt;
      case 0x1: {
        const std::size_t n = std::size_t{1} << low;
        if (n > 8) return std::nullopt;
        auto v = be(at, n);
        if (!v) return std::nullopt;
        return Json(static_cast<long long>(*v));
      }
      case 0x2:
      case 0x3: {
        const std::size_t n = type == 0x3 ? 8 : std::size_t{1} << low;
        auto v = be(at, n);
        if (!v) return std::nullopt;
        if (n == 4) {
          auto bits = static_cast<std::uint32_t>(*v);
          float f;
          static_assert(sizeof f == 4);
          std::memcpy(&f, &bits, 4);
          return Json(static_cast<double>(f));
        }
        if (n != 8) return std::nullopt;
        double d;
        std::memcpy(&d, &*v, 8);
        return Json(d);
      }
      case 0x4:
      case 0x5:
      case 0x6: {
        auto n = length(low, at);
        if (!n) return std::nullopt;
        const std::uint64_t bytes = type == 0x6 ? *n * 2 : *n;
        if (*n > s_.size() || at > s_.size() || bytes > s_.size() - at) return std::nullopt;
        std::string_view raw = s_.substr(at, bytes);
        if (type != 0x6) return Json(std::string(raw));
        return utf16be(raw);
      }
      case 0xA:
      case 0xD: {
        auto n = length(low, at);
        if (!n) return std::nullopt;
        const std::uint64_t refs = type == 0xD ? *n * 2 : *n;
        if (*n > s_.size() || at > s_.size() || refs * ref_size_ > s_.size() - at) {
          return std::nullopt;
        }
        Json out = type == 0xD ? Json::object() : Json::array();
        for (std::uint64_t i = 0; i < *n; ++i) {
          auto value_ref = be(at + (type == 0xD ? *n + i : i) * ref_size_, ref_size_);
          if (!value_ref) return std::nullopt;
          auto value = object(*value_ref, depth + 1);
          if (!value) return std::nullopt;
          if (type == 0xA) {
            out.push_back(std::move(*value));
            continue;
          }
          auto key_ref = be(at + i * ref_size_, ref_size_);
          if (!key_ref) return std::nullopt;
          auto key = object(*key_ref, depth + 1);
          if (!key || !key->is_string()) return std::nullopt;
          out[key->get<std::string>()] = std::move(*value);
        }
        return out;
      }
      default:
        return std::nullopt;
    }
  }

  static std::optional<Json> utf16be(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); i += 2) {
      char32_t u =
          (static_cast<unsigned char>(raw[i]) << 8) | static_cast<unsigned char>(raw[i + 1]);
      if (u >= 0xD800 && u <= 0xDBFF && i + 3 < raw.size()) {
        char32_t lo =
            (static_cast<unsigned char>(raw[i + 2]) << 8) | static_cast<unsigned char>(raw[i + 3]);
        if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        return std::nullopt;
      }
      utf8_append(out, u);
    }
    return Json(out);
  }

  std::string_view s_;
  std::size_t offset_size_ = 0;
  std::size_t ref_size_ = 0;
  std::uint64_t count_ = 0;
  std::uint64_t table_ = 0;
};

}  // namespace

std::string write_plist_xml(const Json& value) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  write_value(out, value, 0);
  out += "</plist>\n";
  return out;
}

std::optional<Json> parse_plist(std::string_view bytes) {
  if (bytes.substr(0, 6) == "bplist") return BinaryReader(bytes).document();
  return XmlReader(bytes).document();
}

}  // namespace qa
