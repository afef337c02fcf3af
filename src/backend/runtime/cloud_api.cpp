#include "backend/runtime/cloud_api.h"

#include <exception>
#include <system_error>

#include "core/files.h"

namespace qa {

namespace {

constexpr std::string_view NOT_LOGGED_IN = "未登录";
constexpr std::string_view NEED_REBIND = "need_rebind";
constexpr std::string_view NEED_REBIND_MESSAGE =
    "当前设备未绑定，且无法通过 MAC/主机名找回历史设备记录。请退出应用后重新登录以完成设备绑定。";

Json not_logged_in() { return failure_envelope(std::string(NOT_LOGGED_IN)); }

std::string query_text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  return dump_compact(value);
}

QueryParams to_query(const CloudQuery& query) {
  QueryParams out;
  for (const auto& [name, value] : query) {
    if (!value.is_null()) out.emplace_back(name, query_text(value));
  }
  return out;
}

Json text_or_null(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

bool non_empty(const std::optional<std::string>& value) { return value && !value->empty(); }

// Appends name=value when value is a non-empty text.
void add_if_non_empty(CloudQuery& query, const char* name,
                      const std::optional<std::string>& value) {
  if (non_empty(value)) query.emplace_back(name, *value);
}

// start_date and end_date, each only when non-empty.
void add_date_range(CloudQuery& query, const std::optional<std::string>& start_date,
                    const std::optional<std::string>& end_date) {
  add_if_non_empty(query, "start_date", start_date);
  add_if_non_empty(query, "end_date", end_date);
}

// The client's own fields first, then the caller's in the caller's order; the caller
// cannot override the client's identity.
Json own_fields_then(Json own, const Json& data) {
  if (data.is_object()) {
    for (const auto& [key, value] : data.items()) {
      if (!own.contains(key)) own[key] = value;
    }
  }
  return own;
}

}  // namespace

CloudAPI::CloudAPI(std::string base_url, Paths paths, MachineFacts machine, PlatformKind platform,
                   CloudTimeouts timeouts)
    : base_url_(std::move(base_url)),
      paths_(std::move(paths)),
      machine_(std::move(machine)),
      platform_(platform),
      timeouts_(timeouts) {
  device_id_.set(get_device_id(paths_, machine_));
  // A missing phone, or null, means logged out.
  const Json config = load_user_config(paths_.USER_CONFIG_FILE);
  if (const Json* phone = find_member(config, "phone"); phone && phone->is_string()) {
    user_phone_.set(phone->get<std::string>());
  }
}

bool CloudAPI::is_logged_in() const { return user_phone().has_value(); }

bool CloudAPI::device_bound() const {
  const std::optional<std::string> phone = login_phone();
  const auto bound = bound_.get();
  return phone && bound && bound->first == *phone && bound->second == device_id();
}

void CloudAPI::note_binding(const std::string& phone, bool bound) {
  if (bound) {
    bound_.set(std::make_pair(phone, device_id()));
  } else {
    bound_.set(std::nullopt);
  }
}

void CloudAPI::reload_device_id() {
  std::lock_guard lock(device_id_file_mu_);
  set_device_id(get_device_id(paths_, machine_));
}

std::optional<std::string> CloudAPI::login_phone() const {
  std::optional<std::string> phone = user_phone();
  if (!phone || phone->empty()) return std::nullopt;
  return phone;
}

CloudAPI::CallResult CloudAPI::post(const std::string& path, const Json& body, Timeout timeout,
                                    Mode mode, std::string_view prefix) {
  HttpResponse r = session_.post_json(base_url_ + path, dump_compact(body), timeout);
  return read_cloud_reply(r, mode, prefix);
}

CloudAPI::CallResult CloudAPI::get(const std::string& path, const CloudQuery& query,
                                   Timeout timeout, Mode mode, std::string_view prefix) {
  HttpResponse r = session_.get(base_url_ + path, to_query(query), timeout);
  return read_cloud_reply(r, mode, prefix);
}

// ---- Account and device binding ----

Json CloudAPI::check_user(const std::string& phone) {
  return post("/user_check.php", Json{{"phone", phone}}, timeouts_.account, Mode::strict).envelope;
}

Json CloudAPI::register_user(const std::string& phone, const std::optional<std::string>& name,
                             const std::optional<std::string>& position,
                             const std::optional<std::string>& department) {
  Json body = Json::object();
  body["phone"] = phone;
  body["name"] = text_or_null(name);
  body["position"] = text_or_null(position);
  if (non_empty(department)) body["department"] = *department;
  CallResult reply = post("/user_register.php", body, timeouts_.account, Mode::strict);
  if (!reply.from_service || !truthy_at(reply.envelope, "success")) return reply.envelope;

  set_user_phone(phone);
  Json session = Json::object();
  session["phone"] = phone;
  session["name"] = text_or_null(name);
  session["position"] = text_or_null(position);
  session["department"] = non_empty(department) ? Json(*department) : Json(nullptr);
  try {
    save_user_config(paths_.USER_CONFIG_FILE, session);
  } catch (const std::exception& e) {
    return failure_envelope(std::string(REQUEST_FAILED) + e.what());
  }
  return reply.envelope;
}

Json CloudAPI::check_device() {
  std::optional<std::string> phone = login_phone();
  if (!phone) return not_logged_in();
  Json body = Json::object();
  body["phone"] = *phone;
  body["device_id"] = device_id();
  Json envelope = post("/device_check.php", body, timeouts_.check_device, Mode::lenient).envelope;
  // A check that failed says nothing about the binding.
  if (truthy_at(envelope, "success")) note_binding(*phone, truthy_at(envelope, "bound"));
  return envelope;
}

Json CloudAPI::bind_device(const std::string& device_name) {
  std::optional<std::string> phone = login_phone();
  if (!phone) return not_logged_in();
  Json body = Json::object();
  body["phone"] = *phone;
  body["device_id"] = device_id();
  body["device_name"] = device_name;
  body["device_type"] = machine_.device_type;
  body["mac_address"] = text_or_null(machine_.mac_address);
  body["hostname"] = machine_.hostname;
  CallResult reply = post("/device_bind.php", body, timeouts_.account, Mode::strict);
  if (reply.from_service && truthy_at(reply.envelope, "success")) note_binding(*phone, true);
  return reply.envelope;
}

bool CloudAPI::try_recover_device_id() {
  CloudQuery query;
  query.emplace_back("user_phone", text_or_null(user_phone()));
  query.emplace_back("mac_address", machine_.mac_address.value_or(""));
  query.emplace_back("hostname", machine_.hostname);
  CallResult reply = get("/find_device.php", query, timeouts_.account, Mode::lenient);
  if (!reply.from_service || !truthy_at(reply.envelope, "success")) return false;
  const Json* device = find_member(reply.envelope, "device");
  if (!device || !device->is_object() || device->empty()) return false;
  const Json* id = find_member(*device, "device_id");
  // An empty identifier would leave the device nameless; keep the one we have.
  if (!id || !id->is_string() || id->get<std::string>().empty()) return false;
  std::lock_guard lock(device_id_file_mu_);
  try {
    std::filesystem::create_directories(paths_.DATA_DIR);
    write_file_atomic(paths_.DEVICE_ID_FILE, id->get<std::string>());
  } catch (const std::exception&) {
    return false;
  }
  set_device_id(id->get<std::string>());
  return true;
}

// ---- Activity records, statistics and the open-platform key ----

Json CloudAPI::save_log(Json& log_data) {
  std::optional<std::string> phone = login_phone();
  if (!phone) return not_logged_in();
  if (!log_data.is_object()) return failure_envelope("活动记录不是 JSON 对象");
  log_data["user_phone"] = *phone;
  log_data["device_id"] = device_id();
  return post("/save_log.php", log_data, timeouts_.data, Mode::lenient).envelope;
}

Json CloudAPI::get_logs(const CloudQuery& filters) {
  std::optional<std::string> phone = login_phone();
  if (!phone) return not_logged_in();
  CloudQuery query = filters;
  auto find = [&](std::string_view name) {
    for (auto& entry : query) {
      if (entry.first == name) return &entry.second;
    }
    return static_cast<Json*>(nullptr);
  };
  if (Json* p = find("user_phone")) {
    *p = *phone;
  } else {
    query.emplace_back("user_phone", *phone);
  }
  if (Json* d = find("device_id")) {
    if (d->is_null()) *d = device_id();
  } else {
    query.emplace_back("device_id", device_id());
  }
  return get("/get_logs.php", query, timeouts_.data, Mode::lenient).envelope;
}

Json CloudAPI::get_user_logs(const std::optional<std::string>& start_date,
                             const std::optional<std::string>& end_date, long long limit,
                             long long page) {
  std::optional<std::string> phone = login_phone();
  if (!phone) return not_logged_in();
  CloudQuery query{{"user_phone", *phone}, {"limit", limit}, {"page", page}};
  add_date_range(query, start_date, end_date);
  return get("/get_logs.php", query, timeouts_.data, Mode::lenient).envelope;
}

Json CloudAPI::get_stats(const std::optional<std::string>& start_date,
                         const std::optional<std::string>& end_date,
                         const std::optional<std::string>& device) {
  std::optional<std::string> phone = login_phone();
  if (!phone) return not_logged_in();
  CloudQuery query{{"user_phone", *phone},
                   {"device_id", non_empty(device) ? *device : device_id()}};
  add_date_range(query, start_date, end_date);
  return get("/get_stats.php", query, timeouts_.data, Mode::lenient).envelope;
}

Json CloudAPI::get_open_api_key(bool regenerate) {
  std::optional<std::string> phone = login_phone();
  if (!phone) return not_logged_in();
  Json body = Json::object();
  body["phone"] = *phone;
  body["device_id"] = device_id();
  body["action"] = regenerate ? "regenerate" : "get_or_create";
  return post("/open_keys.php", body, timeouts_.open_api_key, Mode::strict).envelope;
}

// ---- Global settings, update check and device status ----

CloudAPI::CallResult CloudAPI::do_get_settings(const std::string& phone) {
  CloudQuery query{{"user_phone", phone}, {"device_id", device_id()}};
  return get("/get_global_settings.php", query, timeouts_.data, Mode::lenient);
}

Json CloudAPI::get_settings() {
  std::optional<std::string> phone = login_phone();
  if (!phone) return not_logged_in();
  CallResult reply = do_get_settings(*phone);
  if (!reply.from_service) return reply.envelope;
  Json& envelope = reply.envelope;
  const bool unbound = !truthy_at(envelope, "success") &&
                       string_at(envelope, "message").find("未绑定") != std::string::npos;
  if (!unbound) {
    set_last_settings_error(std::nullopt);
    if (truthy_at(envelope, "success")) note_binding(*phone, true);
    return envelope;
  }
  if (try_recover_device_id()) {
    set_last_settings_error(std::nullopt);
    CallResult again = do_get_settings(*phone);
    if (again.from_service && truthy_at(again.envelope, "success")) note_binding(*phone, true);
    return again.envelope;
  }
  note_binding(*phone, false);
  set_last_settings_error(std::string(NEED_REBIND));
  envelope["need_rebind"] = true;
  envelope["message"] = NEED_REBIND_MESSAGE;
  return envelope;
}

Json CloudAPI::check_update(const std::string& current_version) {
  Json body = Json::object();
  body["platform"] = platform_ == PlatformKind::macos ? "macos" : "windows";
  body["current_version"] = current_version;
  return post("/check_update.php", body, timeouts_.device_report, Mode::status_only,
              "检查更新失败: ")
      .envelope;
}

Json CloudAPI::report_device_status(const std::string& current_version, const Json& local_config) {
  std::optional<std::string> phone = login_phone();
  if (!phone) return not_logged_in();
  Json body = Json::object();
  body["phone"] = *phone;
  body["device_id"] = device_id();
  body["client_version"] = current_version;
  body["local_config"] = local_config;
  return post("/report_device_status.php", body, timeouts_.device_report, Mode::status_only,
              "上报设备状态失败: ")
      .envelope;
}

// ---- Reports, idle statistics, work summaries and the timeline ----

Json CloudAPI::save_report(const Json& data) {
  std::optional<std::string> phone = login_phone();
  if (!phone) return not_logged_in();
  Json body = own_fields_then(Json{{"user_phone", *phone}}, data);
  return post("/save_report.php", body, timeouts_.data, Mode::strict).envelope;
}

Json CloudAPI::get_reports(long long page, long long limit,
                           const std::optional<std::string>& status) {
  std::optional<std::string> phone = login_phone();
  if (!phone) return not_logged_in();
  CloudQuery query{{"user_phone", *phone}, {"page", page}, {"limit", limit}};
  add_if_non_empty(query, "status", status);
  return get("/get_reports.php", query, timeouts_.data, Mode::lenient, REQUEST_FAILED).envelope;
}

Json CloudAPI::get_report(const std::string& report_id) {
  std::optional<std::string> phone = login_phone();
  if (!phone) return not_logged_in();
  CloudQuery query{{"user_phone", *phone}, {"report_id", report_id}};
  return get("/get_report.php", query, timeouts_.data, Mode::lenient, REQUEST_FAILED).envelope;
}

Json CloudAPI::delete_report(const std::string& report_id) {
  std::optional<std::string> phone = login_phone();
  if (!phone) return not_logged_in();
  Json body = Json::object();
  body["user_phone"] = *phone;
  body["report_id"] = report_id;
  return post("/delete_report.php", body, timeouts_.data, Mode::strict).envelope;
}

Json CloudAPI::save_idle_stats(const std::string& work_date, long long total_idle_seconds,
                               long long idle_session_count, const Json& sessions_json) {
  std::optional<std::string> phone = login_phone();
  if (!phone) return not_logged_in();
  Json body = Json::object();
  body["user_phone"] = *phone;
  body["device_id"] = device_id();
  body["work_date"] = work_date;
  body["total_idle_seconds"] = total_idle_seconds;
  body["idle_session_count"] = idle_session_count;
  body["sessions_json"] = sessions_json;
  return post("/save_idle_stats.php", body, timeouts_.data, Mode::strict).envelope;
}

Json CloudAPI::save_work_summary(const Json& data) {
  std::optional<std::string> phone = login_phone();
  if (!phone) return not_logged_in();
  Json own = Json::object();
  own["user_phone"] = *phone;
  own["device_id"] = device_id();
  return post("/save_work_summary.php", own_fields_then(std::move(own), data), timeouts_.data,
              Mode::strict)
      .envelope;
}

Json CloudAPI::get_work_summary(const std::optional<std::string>& work_date) {
  std::optional<std::string> phone = login_phone();
  if (!phone) return not_logged_in();
  CloudQuery query{{"user_phone", *phone}, {"device_id", device_id()}};
  add_if_non_empty(query, "work_date", work_date);
  return get("/get_work_summary.php", query, timeouts_.data, Mode::strict).envelope;
}

Json CloudAPI::get_idle_stats(const std::optional<std::string>& start_date,
                              const std::optional<std::string>& end_date,
                              const std::optional<std::string>& device) {
  std::optional<std::string> phone = login_phone();
  if (!phone) return not_logged_in();
  CloudQuery query{{"user_phone", *phone}};
  add_date_range(query, start_date, end_date);
  if (device) query.emplace_back("device_id", *device);
  return get("/get_idle_stats.php", query, timeouts_.data, Mode::strict).envelope;
}

Json CloudAPI::get_timeline(const std::optional<std::string>& start_date,
                            const std::optional<std::string>& end_date) {
  std::optional<std::string> phone = login_phone();
  if (!phone) return not_logged_in();
  CloudQuery query{{"user_phone", *phone},
                   {"start_date", start_date.value_or("")},
                   {"end_date", end_date.value_or("")}};
  return get("/get_employee_timeline.php", query, timeouts_.data, Mode::strict).envelope;
}

}  // namespace qa
