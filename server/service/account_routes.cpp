// Users, devices, the open-platform key, global settings, the update offer and device
// status reports.

#include <algorithm>

#include "server/service/routes.h"
#include "core/crypto.h"
#include "core/text.h"

namespace qa::server {
namespace {

constexpr const char* USER_DISABLED_MESSAGE = "该账号已停用，请联系管理员";
constexpr const char* PENDING_MESSAGE = "设备绑定申请已提交，等待管理员批准";

Json user_json(const SqlRow& r) {
  Json department = text_of(r[3]).empty() ? Json(nullptr) : Json(text_of(r[3]));
  return Json{{"phone", text_of(r[0])},
              {"name", text_of(r[1])},
              {"position", text_of(r[2])},
              {"department", department}};
}

std::string device_query(std::string_view condition) {
  std::string sql =
      "SELECT phone, device_id, device_name, device_type, mac_address, hostname, bound_at, "
      "status FROM devices ";
  sql.append(condition);
  return sql;
}

Json device_json(const SqlRow& r) {
  auto nullable = [](const SqlValue& v) {
    return std::holds_alternative<std::nullptr_t>(v) ? Json(nullptr) : Json(text_of(v));
  };
  return Json{{"device_id", text_of(r[1])},    {"user_phone", text_of(r[0])},
              {"device_name", nullable(r[2])}, {"device_type", nullable(r[3])},
              {"mac_address", nullable(r[4])}, {"hostname", nullable(r[5])},
              {"bound_at", text_of(r[6])},    {"status", text_of(r[7])}};
}

// The device as stored, pending or bound.
std::optional<Json> known_device(Connection& db, const std::string& phone,
                                 const std::string& device_id) {
  auto rows = db.query(device_query("WHERE phone = ? AND device_id = ?"), {phone, device_id});
  if (rows.empty()) return std::nullopt;
  return device_json(rows[0]);
}

bool is_bound(const std::optional<Json>& device) {
  return device && string_at(*device, "status") == "bound";
}

Json check_user(CallContext& c) {
  auto rows = c.db.query(
      "SELECT phone, name, position, department, disabled FROM users WHERE phone = ?",
      {need_text(c.in, "phone")});
  if (rows.empty()) return ok({{"exists", false}, {"user", nullptr}, {"message", "用户不存在"}});
  if (int_of(rows[0][4])) throw CallFailure(200, USER_DISABLED_MESSAGE);
  return ok({{"exists", true}, {"user", user_json(rows[0])}});
}

Json register_user(CallContext& c) {
  UserFields u{need_text(c.in, "phone"), need_text(c.in, "name"), need_text(c.in, "position"),
               opt_text(c.in, "department")};
  if (c.policy.registration == Registration::closed)
    throw CallFailure(200, "当前未开放注册，请联系管理员");
  if (c.policy.registration == Registration::allow_list &&
      c.db.query("SELECT 1 FROM allowed_phones WHERE phone = ?", {u.phone}).empty())
    throw CallFailure(200, "该手机号不在允许注册的名单中，请联系管理员");
  if (!c.db.query("SELECT 1 FROM users WHERE phone = ?", {u.phone}).empty())
    throw CallFailure(200, "该手机号已注册");
  store_user(c.db, u);
  audit(c.db, c.actor, "user_register", u.phone, "", {{"name", u.name}});
  return ok({{"message", "注册成功"}});
}

Json check_device(CallContext& c) {
  std::string phone = need_text(c.in, "phone");
  require_user(c.db, phone);
  auto device = known_device(c.db, phone, need_text(c.in, "device_id"));
  Json reply = ok({{"bound", is_bound(device)}, {"device", device ? *device : Json(nullptr)}});
  if (device && !is_bound(device)) reply["message"] = PENDING_MESSAGE;
  return reply;
}

// Where an administrator approves devices, a new binding waits; binding a device that
// is bound already only renames it.
Json bind_device(CallContext& c) {
  DeviceFields d{need_text(c.in, "phone"),       need_text(c.in, "device_id"),
                 need_text(c.in, "device_name"), opt_text(c.in, "device_type"),
                 opt_text(c.in, "mac_address"),  opt_text(c.in, "hostname")};
  require_user(c.db, d.phone);
  bool bound = is_bound(known_device(c.db, d.phone, d.device_id));
  bool wait = !bound && c.policy.binding == Binding::approval;
  store_device(c.db, d, wait ? "pending" : "bound");
  audit(c.db, c.actor, wait ? "device_bind_requested" : "device_bind", d.phone, d.device_id,
        {{"device_name", d.device_name}});
  Json device = *known_device(c.db, d.phone, d.device_id);
  // Not thrown: the request must stay stored for the administrator.
  if (wait) return {{"success", false}, {"pending", true}, {"message", PENDING_MESSAGE},
                    {"device", device}};
  return ok({{"message", "绑定成功"}, {"device", device}});
}

// An earlier binding of this machine: a hardware-address match wins over a host-name
// match, the newest binding over older ones.
// Only among the bindings of the user who asks: a machine's name must not hand out the
// identifier of someone else's device.
Json find_device(CallContext& c) {
  std::string phone = need_text(c.in, "user_phone");
  std::string mac = opt_text(c.in, "mac_address").value_or("");
  std::string host = opt_text(c.in, "hostname").value_or("");
  require_user(c.db, phone);
  auto rows = c.db.query(
      device_query("WHERE phone = ?1 AND status = 'bound' AND "
                   "((?2 <> '' AND lower(mac_address) = lower(?2)) OR (?3 <> '' AND hostname = ?3)) "
                   "ORDER BY (?2 <> '' AND lower(mac_address) = lower(?2)) DESC, bound_at DESC "
                   "LIMIT 1"),
      {phone, mac, host});
  if (rows.empty()) throw CallFailure(200, "未找到匹配的设备");
  return ok({{"device", device_json(rows[0])}});
}

Json open_keys(CallContext& c) {
  std::string phone = need_text(c.in, "phone");
  std::string device_id = need_text(c.in, "device_id");
  std::string action = need_text(c.in, "action");
  if (action != "get_or_create" && action != "regenerate")
    throw CallFailure(400, "参数 action 应为 get_or_create 或 regenerate");
  require_device(c.db, phone, device_id);
  auto rows = c.db.query("SELECT api_key, created_at FROM open_keys WHERE phone = ?", {phone});
  if (rows.empty() || action == "regenerate") {
    std::string key = "ok-" + hex_lower(random_bytes(20));
    std::string created = now_iso();
    c.db.run(
        "INSERT INTO open_keys(phone, api_key, created_at) VALUES(?, ?, ?) "
        "ON CONFLICT(phone) DO UPDATE SET api_key = excluded.api_key, "
        "created_at = excluded.created_at",
        {phone, key, created});
    rows = {{key, created}};
  }
  return ok({{"data", {{"api_key", text_of(rows[0][0])}, {"created_at", text_of(rows[0][1])}}}});
}

Json get_global_settings(CallContext& c) {
  std::string phone = need_text(c.in, "user_phone");
  std::string device_id = need_text(c.in, "device_id");
  require_device(c.db, phone, device_id);
  return ok({{"data", settings_for(c.db, phone)}});
}

Json check_update(CallContext& c) {
  std::string platform = need_text(c.in, "platform");
  std::string current = need_text(c.in, "current_version");
  auto offer = offer_for(c.db, platform, c.base_url);
  if (!offer || !version_newer(string_at(*offer, "version"), current))
    return ok({{"has_update", false}, {"update", nullptr}, {"message", "已是最新版本"}});
  return ok({{"has_update", true}, {"update", *offer}});
}

Json report_device_status(CallContext& c) {
  std::string phone = need_text(c.in, "phone");
  std::string device_id = need_text(c.in, "device_id");
  std::string version = need_text(c.in, "client_version");
  const Json& config = need_object(c.in, "local_config");
  require_device(c.db, phone, device_id);
  c.db.run(
      "INSERT INTO device_status(phone, device_id, client_version, local_config, reported_at) "
      "VALUES(?, ?, ?, ?, ?)",
      {phone, device_id, version, dump_compact(config), now_iso()});
  return ok({{"message", "设备状态已上报"}});
}

// Test hooks: change the settings while running, read what devices reported.
Json test_set_settings(CallContext& c) {
  store_settings(c.db, opt_text(c.in, "user_phone").value_or(""), need_object(c.in, "settings"));
  return ok();
}

Json test_device_status(CallContext& c) {
  auto device_id = opt_text(c.in, "device_id");
  auto rows = c.db.query(
      "SELECT phone, device_id, client_version, local_config, reported_at FROM device_status " +
          std::string(device_id ? "WHERE device_id = ? " : "") + "ORDER BY id",
      device_id ? std::vector<SqlValue>{*device_id} : std::vector<SqlValue>{});
  Json list = Json::array();
  for (const auto& r : rows)
    list.push_back({{"phone", text_of(r[0])},
                    {"device_id", text_of(r[1])},
                    {"client_version", text_of(r[2])},
                    {"local_config", parse_json(text_of(r[3])).value_or(Json::object())},
                    {"reported_at", text_of(r[4])}});
  return ok({{"data", list}});
}

}  // namespace

std::vector<Route> account_routes() {
  const auto R = Access::read;
  const auto W = Access::write;
  return {
      {"POST", "/user_check.php", check_user, R},
      {"POST", "/user_register.php", register_user, W},
      {"POST", "/device_check.php", check_device, R},
      {"POST", "/device_bind.php", bind_device, W},
      {"GET", "/find_device.php", find_device, R},
      {"POST", "/open_keys.php", open_keys, W},
      {"GET", "/get_global_settings.php", get_global_settings, R},
      {"POST", "/check_update.php", check_update, R},
      {"POST", "/report_device_status.php", report_device_status, W},
      {"POST", "/standin/global_settings", test_set_settings, W, true},
      {"GET", "/standin/device_status", test_device_status, R, true},
  };
}

void require_user(Connection& db, const std::string& phone) {
  auto rows = db.query("SELECT disabled FROM users WHERE phone = ?", {phone});
  if (rows.empty()) throw CallFailure(200, "用户不存在");
  if (int_of(rows[0][0])) throw CallFailure(200, USER_DISABLED_MESSAGE);
}

void require_device(Connection& db, const std::string& phone, const std::string& device_id) {
  require_user(db, phone);
  auto device = known_device(db, phone, device_id);
  if (!device) throw CallFailure(200, "该设备未绑定当前用户");
  if (!is_bound(device)) throw CallFailure(200, "该设备未绑定当前用户：" + std::string(PENDING_MESSAGE));
}

std::optional<std::string> download_bytes(Connection& db, const std::string& rest) {
  auto slash = rest.find('/');
  if (slash == std::string::npos) return std::nullopt;
  auto rows = db.query("SELECT file_bytes FROM update_offers WHERE platform = ? AND file_name = ?",
                       {rest.substr(0, slash), rest.substr(slash + 1)});
  if (rows.empty()) return std::nullopt;
  return text_of(rows[0][0]);
}

}  // namespace qa::server
