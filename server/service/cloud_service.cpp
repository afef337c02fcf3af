#include "server/service/cloud_service.h"

#include "core/files.h"
#include "core/text.h"

namespace qa::server {
namespace {

CallReply envelope(int status, const Json& body) {
  CallReply r;
  r.status = status;
  r.body = dump_compact(body);
  return r;
}

Json query_object(const CallRequest& request) {
  Json in = Json::object();
  for (const auto& [key, value] : request.query) {
    if (!utf8_valid(key) || !utf8_valid(value))
      throw CallFailure(400, "请求参数不是有效的 UTF-8 文本");
    if (!in.contains(key)) in[key] = value;
  }
  return in;
}

void seed_offer(Connection& db, const Json& offer, const std::filesystem::path& seed_dir) {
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

void seed(Connection& db, const Json& s, const std::filesystem::path& seed_dir) {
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

CallReply failure_reply(int status, const std::string& message) {
  return envelope(status, {{"success", false}, {"message", message}});
}

CloudService::CloudService(Database& db, Policy policy, std::string base_url,
                           RateLimiter& per_address, RateLimiter& per_device)
    : db_(db),
      policy_(policy),
      base_url_(std::move(base_url)),
      per_address_(per_address),
      per_device_(per_device) {
  for (auto group : {account_routes(), record_routes()})
    for (const auto& r : group)
      if (!r.test_hook || policy_.test_hooks) routes_.push_back(r);
}

void CloudService::apply_seed(const Json& seed_json, const std::filesystem::path& seed_dir) {
  try {
    db_.transact(Access::write, [&](Connection& c) { seed(c, seed_json, seed_dir); });
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("seed: ") + e.what());
  }
}

CallReply CloudService::handle(const CallRequest& request) {
  const std::string& path = request.path;
  const char* too_many = "请求过于频繁，请稍后再试";
  if (!per_address_.allow(request.peer)) return failure_reply(429, too_many);
  const Route* route = nullptr;
  try {
    const std::string download = "/download/";
    if (request.method == "GET" && path.rfind(download, 0) == 0) {
      std::optional<std::string> bytes;
      db_.transact(Access::read,
                   [&](Connection& c) { bytes = download_bytes(c, path.substr(download.size())); });
      if (!bytes) return failure_reply(404, "文件不存在");
      CallReply r;
      r.content_type = "application/octet-stream";
      r.body = std::move(*bytes);
      r.route = "/download";
      return r;
    }
    for (const auto& r : routes_)
      if (path == r.path) route = &r;
    if (!route) return failure_reply(404, "未知接口: /api" + path);
    if (request.method != route->method) {
      auto reply = failure_reply(405, std::string("请求方法不支持，应为 ") + route->method);
      reply.route = route->path;
      return reply;
    }
    Json in;
    if (request.method == "POST") {
      auto body = parse_json(request.body);  // refuses deep nesting too
      if (!body) throw CallFailure(400, "请求体不是有效的 JSON，或嵌套过深");
      if (!body->is_object()) throw CallFailure(400, "请求体应为 JSON 对象");
      in = std::move(*body);
    } else {
      in = query_object(request);
    }
    if (std::string device = string_at(in, "device_id"); !device.empty())
      if (!per_device_.allow(device)) throw CallFailure(429, too_many);
    Json reply;
    db_.transact(route->access, [&](Connection& c) {
      CallContext context{c, in, policy_, base_url_, request.peer};
      reply = route->fn(context);
    });
    auto out = envelope(200, reply);
    out.route = route->path;
    return out;
  } catch (const CallFailure& e) {
    auto reply = failure_reply(e.status, e.what());
    if (route) reply.route = route->path;
    return reply;
  } catch (const std::exception& e) {
    auto reply = failure_reply(500, "服务器内部错误，请稍后再试");
    if (route) reply.route = route->path;
    reply.error = e.what();
    return reply;
  }
}

}  // namespace qa::server
