#include "app/site_files.h"

#include <algorithm>
#include <ostream>
#include <system_error>
#include <utility>

#include "core/files.h"
#include "core/text.h"

namespace qa {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kIndex = "index.html";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_inside(const fs::path& root, const fs::path& path) {
  auto [root_end, path_at] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return root_end == root.end() && path_at != path.end();
}

// The decoded path as a relative path under the root; nullopt when a part of it could
// step out or name something absolute.
std::optional<fs::path> relative_part(std::string_view decoded) {
  if (decoded.empty() || decoded.front() != '/') return std::nullopt;
  if (decoded.starts_with("//")) return std::nullopt;
  if (decoded.find('\0') != std::string_view::npos) return std::nullopt;
  if (decoded.find('\\') != std::string_view::npos) return std::nullopt;
  fs::path rel;
  for (const std::string& part : split(decoded.substr(1), '/')) {
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.find(':') != std::string::npos) return std::nullopt;
    rel /= part;
  }
  if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return std::nullopt;
  return rel;
}

}  // namespace

fs::path frontend_dist_dir(const fs::path& program_dir) { return program_dir / "webui" / "dist"; }

std::optional<SiteRoot> open_site_root(const fs::path& dir) {
  std::error_code ec;
  fs::path canonical = fs::canonical(dir, ec);
  if (ec || !fs::is_regular_file(canonical / kIndex, ec)) return std::nullopt;
  return SiteRoot{std::move(canonical)};
}

void print_frontend_missing(std::ostream& err) {
  err << "未找到前端构建产物：webui/dist/index.html\n"
      << "请先在 webui 目录中构建前端：npm ci && npm run build\n"
      << "开发模式可设置环境变量 WEXMOOR_WEBVIEW_DEV_SERVER_URL=http://localhost:5173" << std::endl;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::optional<SiteFile> resolve_site_file(const SiteRoot& root, std::string_view url_path) {
  url_path = url_path.substr(0, url_path.find_first_of("?#"));
  const std::optional<std::string> decoded = percent_decode(url_path);
  if (!decoded) return std::nullopt;
  const std::optional<fs::path> rel = relative_part(*decoded);
  if (!rel) return std::nullopt;

  std::error_code ec;
  fs::path target = fs::canonical(root.dir / *rel, ec);
  if (ec) return std::nullopt;
  if (fs::is_directory(target, ec)) {
    target = fs::canonical(target / kIndex, ec);
    if (ec) return std::nullopt;
  }
  if (!is_inside(root.dir, target) || !fs::is_regular_file(target, ec)) return std::nullopt;
  std::string mime = mime_type_for(target);
  return SiteFile{std::move(target), std::move(mime)};
}

std::string mime_type_for(const fs::path& file) {
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  };
  const std::string ext = ascii_lower(file.extension().string());
  for (const auto& [known, type] : kTypes) {
    if (ext == known) return std::string(type);
  }
  return "application/octet-stream";
}

std::optional<SiteContent> load_site_file(const SiteRoot& root, std::string_view url_path) {
  std::optional<SiteFile> file = resolve_site_file(root, url_path);
  if (!file) return std::nullopt;
  std::optional<std::string> body = read_file(file->path);
  if (!body) return std::nullopt;
  return SiteContent{std::move(*file), std::move(*body)};
}

}  // namespace qa
