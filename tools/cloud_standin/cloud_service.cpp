#include "cloud_standin/cloud_service.h"

#include "common/json_body.h"
#include "core/files.h"

namespace qa::cloud {
namespace {

net::Response envelope(int status, const Json& body) {
  return net::Response::json(status, dump_compact(body));
}

net::Response failure(int status, const std::string& message) {
  return envelope(status, {{"success", false}, {"message", message}});
}

Json query_object(const net::Request& request) {
  Json in = Json::object();
  for (const auto& [key, value] : request.query())
    if (!in.contains(key)) in[key] = value;
  return in;
}

bool plain_file_name(const std::string& name) {
  return !name.empty() && name[0] != '.' &&
         name.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
             "0123456789._-") == std::string::npos;
}

void seed_offer(SqliteDb& db, const Json& offer, const std::filesystem::path& seed_dir) {
  std::string platform = need_text(offer, "platform");
  need_text(offer, "version");
  std::string bytes;
  std::string file_name;
  if (auto file = opt_text(offer, "file")) {
    std::filesystem::path path = seed_dir / *file;  // an absolute name replaces seed_dir
    auto content = read_file(path);
    if (!content) throw std::runtime_error("cannot read update file " + path.string());
    bytes = *content;
    file_name = path.filename().string();
  } else {
    bytes = need_text(offer, "content");
    file_name = "installer-" + platform + "-" + string_at(offer, "version") + ".bin";
  }
  file_name = opt_text(offer, "file_name").value_or(file_name);
  if (!plain_file_name(file_name))
    throw std::runtime_error("update file name must be letters, digits, '.', '_' or '-'");
  Json published = offer;
  for (const char* key : {"platform", "file", "content", "file_name"}) published.erase(key);
  store_offer(db, platform, published, file_name, bytes);
}

void seed(SqliteDb& db, const Json& s, const std::filesystem::path& seed_dir) {
  if (!s.is_object()) throw std::runtime_error("the seed must be a JSON object");
  for (const auto& u : s.value("users", Json::array())) {
    store_user(db, {need_text(u, "phone"), need_text(u, "name"),
                    opt_text(u, "position").value_or(""), opt_text(u, "department")});
    if (find_member(u, "global_settings"))
      store_settings(db, need_text(u, "phone"), need_object(u, "global_settings"));
  }
  for (const auto& d : s.value("devices", Json::array()))
    store_device(db, {need_text(d, "phone"), need_text(d, "device_id"),
                      opt_text(d, "device_name").value_or(""), opt_text(d, "device_type"),
                      opt_text(d, "mac_address"), opt_text(d, "hostname")});
  if (find_member(s, "global_settings")) store_settings(db, "", need_object(s, "global_settings"));
  if (const Json* update = find_member(s, "update")) {
    if (update->is_array()) {
      for (const auto& offer : *update) seed_offer(db, offer, seed_dir);
    } else {
      seed_offer(db, *update, seed_dir);
    }
  }
}

}  // namespace

CloudService::CloudService(const std::string& db_path, std::function<std::string()> base_url)
    : db_(db_path), base_url_(std::move(base_url)) {
  create_schema(db_);
  routes_ = account_routes();
  auto more = record_routes();
  routes_.insert(routes_.end(), more.begin(), more.end());
}

void CloudService::apply_seed(const Json& seed_json, const std::filesystem::path& seed_dir) {
  std::lock_guard lock(mu_);
  db_.exec("BEGIN");
  try {
    seed(db_, seed_json, seed_dir);
    db_.exec("COMMIT");
  } catch (const std::exception& e) {
    db_.exec("ROLLBACK");
    throw std::runtime_error(std::string("seed: ") + e.what());
  }
}

net::Response CloudService::handle(const net::Request& request) {
  const std::string prefix = "/api";
  if (request.path.rfind(prefix + "/", 0) != 0) return failure(404, "未知接口: " + request.path);
  std::string path = request.path.substr(prefix.size());
  try {
    const std::string download = "/download/";
    if (request.method == "GET" && path.rfind(download, 0) == 0) {
      std::lock_guard lock(mu_);
      return serve_download(db_, path.substr(download.size()));
    }
    const Route* route = nullptr;
    for (const auto& r : routes_)
      if (path == r.path) route = &r;
    if (!route) return failure(404, "未知接口: " + request.path);
    if (request.method != route->method)
      return failure(405, std::string("请求方法不支持，应为 ") + route->method);
    Json in;
    if (request.method == "POST") {
      auto body = tools::parse_body(request.body);
      if (!body) return failure(400, "请求体不是有效的 JSON，或嵌套过深");
      if (!body->is_object()) return failure(400, "请求体应为 JSON 对象");
      in = std::move(*body);
    } else {
      in = query_object(request);
    }
    CallContext context{db_, in, base_url_()};
    std::lock_guard lock(mu_);
    return envelope(200, route->fn(context));
  } catch (const CallFailure& e) {
    return failure(e.status, e.what());
  } catch (const std::exception& e) {
    return failure(500, std::string("服务器内部错误: ") + e.what());
  }
}

}  // namespace qa::cloud
