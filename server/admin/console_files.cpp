// The built console from its folder: "/" is index.html, anything else a plain relative
// path below the folder (no "..", no hidden names), so no request reaches other files.

#include "core/files.h"
#include "core/text.h"
#include "server/admin/console_service.h"

namespace qa::server {
namespace {

const char* content_type_of(const std::string& path) {
  auto dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? "" : ascii_lower(path.substr(dot + 1));
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "js" || ext == "mjs") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "ico") return "image/x-icon";
  if (ext == "woff2") return "font/woff2";
  if (ext == "woff") return "font/woff";
  if (ext == "ttf") return "font/ttf";
  if (ext == "json") return "application/json; charset=utf-8";
  return "application/octet-stream";
}

bool plain_relative(const std::string& path) {
  if (path.empty()) return false;
  for (const auto& part : split(path, '/')) {
    if (part.empty() || part[0] == '.') return false;
    if (part.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") !=
        std::string::npos)
      return false;
  }
  return true;
}

ConsoleReply text_reply(int status, const std::string& text) {
  return {{status, "text/plain; charset=utf-8", text, "/admin", ""}, {}};
}

}  // namespace

ConsoleReply console_file(const std::filesystem::path& dist_dir, const std::string& path) {
  std::string rel = path == "/" || path.empty() ? "index.html" : path.substr(1);
  if (!plain_relative(rel)) return text_reply(404, "未找到");
  auto bytes = read_file(dist_dir / rel);
  if (!bytes) {
    if (rel == "index.html")
      return text_reply(503, "管理后台的页面尚未构建：请运行 server/console 的 npm run build（" +
                                 dist_dir.string() + "）");
    return text_reply(404, "未找到");
  }
  ConsoleReply reply{{200, content_type_of(rel), std::move(*bytes), "/admin", ""}, {}};
  // Built asset names carry their content's hash; the page itself must always be fresh.
  reply.headers.emplace_back("Cache-Control", rel.rfind("assets/", 0) == 0
                                                  ? "public, max-age=31536000, immutable"
                                                  : "no-cache");
  return reply;
}

}  // namespace qa::server
