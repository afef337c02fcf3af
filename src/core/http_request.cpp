#include "core/http_request.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace qa::net {
namespace {

constexpr std::size_t kMaxChunkLine = 1024;
constexpr std::size_t kMaxTrailerBytes = 64 * 1024;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding: "+" is a space, a broken "%" escape stays as sent.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
               hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool parse_size(std::string_view s, std::uint64_t& value, int base = 10) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  return ec == std::errc() && end == s.data() + s.size();
}

bool is_token(std::string_view s) {
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || extra.find(c) != std::string_view::npos;
  });
}

}  // namespace

std::string Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return v;
  }
  return {};
}

std::vector<std::pair<std::string, std::string>> Request::query() const {
  std::vector<std::pair<std::string, std::string>> out;
  std::string_view rest = raw_query;
  while (!rest.empty()) {
    std::size_t amp = rest.find('&');
    std::string_view part = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    if (part.empty()) continue;
    std::size_t eq = part.find('=');
    if (eq == std::string_view::npos) {
      out.emplace_back(percent_decode(part), "");
    } else {
      out.emplace_back(percent_decode(part.substr(0, eq)), percent_decode(part.substr(eq + 1)));
    }
  }
  return out;
}

ParseStatus parse_request_head(std::string_view head, std::size_t max_body, RequestHead& out) {
  out = RequestHead{};
  Request& req = out.request;
  std::size_t line_end = head.find("\r\n");
  std::string_view request_line = head.substr(0, line_end);
  std::size_t sp1 = request_line.find(' ');
  std::size_t sp2 =
      sp1 == std::string_view::npos ? std::string_view::npos : request_line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || request_line.find(' ', sp2 + 1) != std::string_view::npos)
    return ParseStatus::bad;
  std::string_view method = request_line.substr(0, sp1);
  std::string_view target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = request_line.substr(sp2 + 1);
  if (!is_token(method) || target.empty() || target.front() != '/') return ParseStatus::bad;
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return ParseStatus::bad;
  if (std::any_of(target.begin(), target.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }))
    return ParseStatus::bad;

  req.method = method;
  std::size_t q = target.find('?');
  req.path = target.substr(0, q);
  if (q != std::string_view::npos) req.raw_query = target.substr(q + 1);
  std::size_t hash = req.raw_query.find('#');
  if (hash != std::string::npos) req.raw_query.resize(hash);

  std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    std::size_t next = head.find("\r\n", pos);
    if (next == std::string_view::npos) next = head.size();
    std::string_view line = head.substr(pos, next - pos);
    pos = next + 2;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon)))
      return ParseStatus::bad;
    req.headers.emplace_back(std::string(line.substr(0, colon)),
                             std::string(trim_ows(line.substr(colon + 1))));
  }

  std::string connection = req.header("Connection");
  bool http10 = version == "HTTP/1.0";
  out.keep_alive = http10 ? iequals(connection, "keep-alive") : !iequals(connection, "close");

  std::optional<std::uint64_t> length;
  for (const auto& [name, value] : req.headers) {
    if (iequals(name, "Transfer-Encoding")) {
      if (!iequals(value, "chunked") || out.chunked) return ParseStatus::bad;
      out.chunked = true;
    } else if (iequals(name, "Content-Length")) {
      std::uint64_t n = 0;
      if (!parse_size(value, n) || (length && *length != n)) return ParseStatus::bad;
      length = n;
    }
  }
  if (out.chunked && length) return ParseStatus::bad;
  if (length && *length > max_body) return ParseStatus::too_large;
  out.length = length.value_or(0);
  out.expect_continue =
      (out.chunked || out.length > 0) && iequals(req.header("Expect"), "100-continue");
  return ParseStatus::ok;
}

ParseStatus parse_chunked_body(std::string& buf, std::string& body, std::size_t max_body) {
  for (;;) {
    std::size_t eol = buf.find("\r\n");
    if (eol == std::string::npos)
      return buf.size() > kMaxChunkLine ? ParseStatus::bad : ParseStatus::need_more;
    std::string_view line(buf.data(), eol);
    line = trim_ows(line.substr(0, line.find(';')));
    std::uint64_t size = 0;
    if (!parse_size(line, size, 16)) return ParseStatus::bad;
    if (size == 0) {
      // Trailers, up to the empty line; buf keeps the last chunk until they are whole,
      // so a call with more bytes starts here again.
      std::size_t at = eol + 2;
      for (;;) {
        std::size_t end = buf.find("\r\n", at);
        if (end == std::string::npos)
          return buf.size() - at > kMaxTrailerBytes ? ParseStatus::bad : ParseStatus::need_more;
        if (end == at) {
          buf.erase(0, end + 2);
          return ParseStatus::ok;
        }
        at = end + 2;
      }
    }
    if (size > max_body || body.size() + size > max_body) return ParseStatus::too_large;
    if (buf.size() - (eol + 2) < size + 2) return ParseStatus::need_more;
    if (buf.compare(eol + 2 + size, 2, "\r\n") != 0) return ParseStatus::bad;
    body.append(buf, eol + 2, size);
    buf.erase(0, eol + 2 + size + 2);
  }
}

ParseStatus parse_websocket_frame(std::string_view bytes, std::size_t max_payload,
                                  WebSocketFrame& out) {
  if (bytes.size() < 2) return ParseStatus::need_more;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const bool fin = (byte(0) & 0x80) != 0;
  const unsigned char opcode = byte(0) & 0x0F;
  if ((byte(0) & 0x70) != 0 || (byte(1) & 0x80) == 0) return ParseStatus::bad;
  std::uint64_t length = byte(1) & 0x7F;
  std::size_t at = 2;
  if (length >= 126) {
    const std::size_t width = length == 126 ? 2 : 8;
    if (bytes.size() < 2 + width) return ParseStatus::need_more;
    length = 0;
    for (std::size_t i = 0; i < width; ++i) length = (length << 8) | byte(2 + i);
    at = 2 + width;
  }
  if (opcode >= 0x8 && (!fin || length > 125)) return ParseStatus::bad;
  if (length > max_payload) return ParseStatus::too_large;
  const std::size_t n = static_cast<std::size_t>(length);
  if (bytes.size() - at < 4 || bytes.size() - at - 4 < n) return ParseStatus::need_more;
  const std::string_view mask = bytes.substr(at, 4);
  out.fin = fin;
  out.opcode = opcode;
  out.payload.assign(bytes.substr(at + 4, n));
  for (std::size_t i = 0; i < n; ++i) out.payload[i] ^= mask[i % 4];
  out.size = at + 4 + n;
  return ParseStatus::ok;
}

const char* reason_phrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "Status";
  }
}

}  // namespace qa::net
