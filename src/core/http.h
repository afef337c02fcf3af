#pragma once
// HTTPS client over libcurl. TLS is always verified; WEXMOOR_CA_BUNDLE, when set,
// names a CA file trusted instead of the system store.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qa {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  long status = 0;  // 0 when no reply arrived
  std::string body;
  // The HTTP client's own text; empty when a whole reply arrived. On a failure, status
  // and body hold whatever part of the reply came before it.
  std::string error;
  bool transport_ok() const { return error.empty(); }
};

// Per call: bounds the connection attempt, every wait for reply data and the whole
// call; a download is bounded only by the first two (it may run long while data flows).
using Timeout = std::chrono::milliseconds;

// Called with (received bytes, total bytes or 0 when unknown) after each chunk.
using ProgressFn = std::function<void(std::uint64_t received, std::uint64_t total)>;
// Called with each chunk (at most 64 KiB); return false to abort the transfer.
using ChunkFn = std::function<bool(const char* data, std::size_t size)>;

struct DownloadResult {
  long status = 0;
  std::uint64_t bytes = 0;
  std::string error;  // empty on a completed transfer with a 2xx status
};

// Percent-encodes as UTF-8 (RFC 3986 unreserved characters kept).
std::string url_encode(std::string_view text);
// base + "?" + encoded query in the given order ("" query gives base alone).
std::string build_url(const std::string& base, const QueryParams& query);

// One session, used from any thread: one cookie jar and DNS cache for every call on it,
// and a pool of handles that keep their connections (and TLS sessions) open between
// calls. Cookies live as long as the session.
class HttpSession {
 public:
  HttpSession();
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  HttpResponse get(const std::string& url, const QueryParams& query, Timeout timeout);
  // Body sent as is with Content-Type: application/json and no other added header.
  HttpResponse post_json(const std::string& url, const std::string& body, Timeout timeout);
  // Streams the body in chunks of at most 64 KiB; redirects followed. Setting *cancel
  // stops the transfer within about a second, even while no data arrives.
  DownloadResult download(const std::string& url, const ChunkFn& on_chunk,
                          const ProgressFn& on_progress, Timeout timeout,
                          const std::atomic<bool>* cancel = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A single POST with nothing shared with any other call (no cookies, no reused
// connection). Extra headers as "Name: value".
HttpResponse http_post_once(const std::string& url, const std::string& body,
                            const std::vector<std::string>& headers, Timeout timeout);

}  // namespace qa
