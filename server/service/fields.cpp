#include "server/service/fields.h"

namespace qa::server {
namespace {

CallFailure missing(const char* key) { return CallFailure(400, std::string("缺少参数: ") + key); }
CallFailure wrong(const char* key, const char* what) {
  return CallFailure(400, std::string("参数 ") + key + " " + what);
}

bool blank(const Json* v) {
  return !v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty());
}

}  // namespace

std::optional<std::string> opt_text(const Json& in, const char* key) {
  const Json* v = find_member(in, key);
  if (blank(v)) return std::nullopt;
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number_integer() || v->is_number_unsigned()) return v->dump();
  throw wrong(key, "应为文本");
}

std::string need_text(const Json& in, const char* key) {
  auto value = opt_text(in, key);
  if (!value) throw missing(key);
  return *value;
}

long long opt_int(const Json& in, const char* key, long long fallback, long long min,
                  long long max) {
  const Json* v = find_member(in, key);
  if (blank(v)) return fallback;
  std::optional<long long> n = v->is_object() || v->is_array() ? std::nullopt : whole_number(*v);
  if (!n) throw wrong(key, "应为整数");
  if (*n < min || *n > max)
    throw wrong(key, ("超出范围 " + std::to_string(min) + ".." + std::to_string(max)).c_str());
  return *n;
}

long long need_int(const Json& in, const char* key, long long min, long long max) {
  if (blank(find_member(in, key))) throw missing(key);
  return opt_int(in, key, 0, min, max);
}

std::optional<std::string> opt_date(const Json& in, const char* key) {
  auto text = opt_text(in, key);
  if (text && !parse_date(*text)) throw wrong(key, "应为日期 YYYY-MM-DD");
  return text;
}

std::string need_date(const Json& in, const char* key) {
  auto value = opt_date(in, key);
  if (!value) throw missing(key);
  return *value;
}

const Json& need_object(const Json& in, const char* key) {
  const Json* v = find_member(in, key);
  if (!v || v->is_null()) throw missing(key);
  if (!v->is_object()) throw wrong(key, "应为对象");
  return *v;
}

const Json& need_list(const Json& in, const char* key) {
  const Json* v = find_member(in, key);
  if (!v || v->is_null()) throw missing(key);
  if (!v->is_array()) throw wrong(key, "应为列表");
  return *v;
}

}  // namespace qa::server
