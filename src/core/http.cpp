#include "core/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/environment.h"

namespace qa {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::size_t kIdleHandles = 8;
// No reply the program reads whole comes near this; a server sending more without end
// would otherwise exhaust memory. Downloads stream and are not bounded by it.
constexpr std::size_t kMaxReplyBody = 64 * 1024 * 1024;

void ensure_curl_initialised() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

// One easy handle with a multi handle of its own. The multi keeps the handle's
// connections between calls, so a reused pair reuses its connection; and driving the
// transfer ourselves lets the wait for data be bounded more finely than curl's
// once-a-second progress calls would.
struct Handle {
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  Handle() {
    if (easy == nullptr || multi == nullptr) throw std::bad_alloc();
  }
  ~Handle() {
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void append(Slist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) throw std::bad_alloc();
  (void)list.release();
  list.reset(grown);
}

// What one transfer sees while it runs.
struct Call {
  CURL* easy = nullptr;
  std::string body;
  const ChunkFn* on_chunk = nullptr;
  const ProgressFn* on_progress = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  // Downloads may run long while data flows; every other call ends at its time-out.
  bool whole_call_bounded = true;
  std::uint64_t received = 0;
  bool connected = false;
  bool body_too_large = false;
  curl_off_t last_dl = 0;
  curl_off_t last_ul = 0;
  SteadyClock::time_point last_activity = SteadyClock::now();
  char errbuf[CURL_ERROR_SIZE] = {};

  void touch() { last_activity = SteadyClock::now(); }
};

std::uint64_t announced_length(CURL* easy) {
  curl_off_t total = -1;
  if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) != CURLE_OK) return 0;
  return total > 0 ? static_cast<std::uint64_t>(total) : 0;
}

std::size_t on_write(char* data, std::size_t size, std::size_t n, void* user) {
  Call& call = *static_cast<Call*>(user);
  call.touch();
  std::size_t bytes = size * n;
  if (call.on_chunk == nullptr) {
    if (bytes > kMaxReplyBody - call.body.size()) {
      call.body_too_large = true;
      return 0;
    }
    call.body.append(data, bytes);
    return bytes;
  }
  for (std::size_t at = 0; at < bytes; at += kChunkSize) {
    std::size_t piece = std::min(kChunkSize, bytes - at);
    if (!(*call.on_chunk)(data + at, piece)) return 0;
    call.received += piece;
    if (call.on_progress != nullptr && *call.on_progress) {
      (*call.on_progress)(call.received, announced_length(call.easy));
    }
  }
  return bytes;
}

std::size_t on_header(char*, std::size_t size, std::size_t n, void* user) {
  static_cast<Call*>(user)->touch();
  return size * n;
}

int on_xfer(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  Call& call = *static_cast<Call*>(user);
  // Checked about once a second even while no data moves, so a stalled transfer stops too.
  if (call.cancel != nullptr && call.cancel->load()) return 1;
  if (dlnow != call.last_dl || ulnow != call.last_ul) {
    call.last_dl = dlnow;
    call.last_ul = ulnow;
    call.touch();
  }
  return 0;
}

// Called once the connection stands (new or reused): from here on the idle limit
// applies; before, the connect time-out does.
int on_connected(void* user, char*, char*, int, int) {
  Call& call = *static_cast<Call*>(user);
  call.connected = true;
  call.touch();
  return CURL_PREREQFUNC_OK;
}

void set_common(CURL* easy, const std::string& url, Timeout timeout, Call& call) {
  curl_easy_reset(easy);
  call.easy = easy;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https,http");
  // A redirect may only go to https: one to http would give the download (and what it
  // sends) to anyone on the way.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, call.errbuf);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &call);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &call);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_xfer);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &call);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, on_connected);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &call);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const std::optional<std::string> ca = environment_text("WEXMOOR_CA_BUNDLE");
      ca && !ca->empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca->c_str());
  } else {
#if defined(_WIN32)
    // Our Windows libcurl knows no CA file or folder: it asks the system's store.
    curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
  }
}

// The JSON body with its content type and nothing else of ours; "Expect:" only stops
// curl from adding its 100-continue handshake to large bodies.
Slist json_headers(const std::vector<std::string>& extra) {
  Slist list;
  bool has_type = false;
  for (const auto& h : extra) {
    has_type = has_type || (h.size() >= 13 && curl_strnequal(h.c_str(), "content-type:", 13));
    append(list, h);
  }
  if (!has_type) append(list, "Content-Type: application/json");
  append(list, "Expect:");
  return list;
}

void set_post(CURL* easy, const std::string& body, const Slist& headers) {
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
}

struct Outcome {
  long status = 0;
  std::string error;
  bool clean = true;  // the handle may serve another call
};

std::string timed_out_text(Timeout timeout, const char* what) {
  char text[128];
  std::snprintf(text, sizeof text, "Operation timed out after %lld milliseconds %s",
                static_cast<long long>(timeout.count()), what);
  return text;
}

// Runs the prepared transfer. The wait for data is bounded by the time-out between any
// two signs of progress, and, unless the call is a download, the whole call by the
// time-out too: a server that drips a byte now and then cannot hold a caller longer.
Outcome perform(Handle& h, Call& call, Timeout timeout) {
  using std::chrono::milliseconds;
  Outcome out;
  CURLcode result = CURLE_OK;
  bool finished = false;
  const SteadyClock::time_point deadline = SteadyClock::now() + timeout;
  if (CURLMcode mc = curl_multi_add_handle(h.multi, h.easy); mc != CURLM_OK) {
    out.error = curl_multi_strerror(mc);
    out.clean = false;
    return out;
  }
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(h.multi, &running);
    if (mc != CURLM_OK) {
      out.error = curl_multi_strerror(mc);
      out.clean = false;
      break;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(h.multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        finished = true;
      }
    }
    if (finished || running == 0) break;
    const auto now = SteadyClock::now();
    const auto idle = now - call.last_activity;
    if (call.connected && idle >= timeout) {
      out.error = timed_out_text(timeout, "with no data received");
      out.clean = false;
      break;
    }
    if (call.whole_call_bounded && now >= deadline) {
      out.error = timed_out_text(timeout, "for the whole call");
      out.clean = false;
      break;
    }
    auto wait = call.connected
                    ? std::chrono::duration_cast<milliseconds>(timeout - idle) + milliseconds(1)
                    : milliseconds(100);
    if (call.whole_call_bounded)
      wait = std::min(wait,
                      std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1));
    wait = std::clamp(wait, milliseconds(1), milliseconds(100));
    curl_multi_poll(h.multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
  }
  curl_easy_getinfo(h.easy, CURLINFO_RESPONSE_CODE, &out.status);
  if (out.error.empty() && call.body_too_large) {
    out.error = "reply body larger than " + std::to_string(kMaxReplyBody >> 20) + " MiB";
  } else if (out.error.empty() && finished && result != CURLE_OK) {
    out.error = call.errbuf[0] != '\0' ? call.errbuf : curl_easy_strerror(result);
  } else if (out.error.empty() && !finished) {
    out.error = "transfer ended without a result";
  }
  curl_multi_remove_handle(h.multi, h.easy);
  return out;
}

std::string cookie_key(std::string_view line) {
  constexpr std::string_view http_only = "#HttpOnly_";
  if (line.substr(0, http_only.size()) == http_only) line.remove_prefix(http_only.size());
  std::array<std::string_view, 7> f{};
  for (std::size_t i = 0; i < f.size(); ++i) {
    std::size_t tab = line.find('\t');
    f[i] = line.substr(0, tab);
    line = tab == std::string_view::npos ? std::string_view{} : line.substr(tab + 1);
  }
  return std::string(f[0]) + '\t' + std::string(f[2]) + '\t' + std::string(f[5]);
}

using CookieLines = std::map<std::string, std::string>;  // key -> Netscape line

// The session's cookies, copied into each handle before its call and merged back
// after, so that no cookie store is touched by two threads at once (libcurl does not
// support its shared cookie store under concurrent threads). Only what the call itself
// changed is merged, so overlapping calls do not undo each other.
class CookieJar {
 public:
  CookieLines load_into(CURL* easy) {
    CookieLines snapshot;
    {
      std::lock_guard lock(mu_);
      snapshot = lines_;
    }
    // Any line switches the handle's cookie engine on; CURLOPT_COOKIEFILE "" would too,
    // but curl_easy_reset leaks what that option holds.
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, "Set-Cookie: qa_engine=on");
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
    for (const auto& [key, line] : snapshot)
      curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
    return snapshot;
  }

  void merge_from(CURL* easy, const CookieLines& before) {
    curl_slist* raw = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &raw) != CURLE_OK) return;
    Slist list(raw);
    CookieLines after;
    for (curl_slist* l = list.get(); l != nullptr; l = l->next) {
      after[cookie_key(l->data)] = l->data;
    }
    std::lock_guard lock(mu_);
    for (const auto& [key, line] : after) {
      auto was = before.find(key);
      if (was == before.end() || was->second != line) lines_[key] = line;
    }
    for (const auto& [key, line] : before) {
      auto now = lines_.find(key);
      if (!after.count(key) && now != lines_.end() && now->second == line) lines_.erase(now);
    }
  }

 private:
  std::mutex mu_;
  CookieLines lines_;
};

}  // namespace

std::string url_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0f];
    }
  }
  return out;
}

std::string build_url(const std::string& base, const QueryParams& query) {
  if (query.empty()) return base;
  std::string url = base;
  url += base.find('?') == std::string::npos ? '?' : '&';
  bool first = true;
  for (const auto& [name, value] : query) {
    if (!first) url += '&';
    first = false;
    url += url_encode(name);
    url += '=';
    url += url_encode(value);
  }
  return url;
}

struct HttpSession::Impl {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  CookieJar cookies;
  std::mutex pool_mu;
  std::vector<std::unique_ptr<Handle>> idle;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->locks.at(data).lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->locks.at(data).unlock();
  }

  std::unique_ptr<Handle> acquire() {
    {
      std::lock_guard lock(pool_mu);
      if (!idle.empty()) {
        auto h = std::move(idle.back());
        idle.pop_back();
        return h;
      }
    }
    return std::make_unique<Handle>();
  }

  void release(std::unique_ptr<Handle> h, bool clean) {
    if (!clean) return;
    std::lock_guard lock(pool_mu);
    if (idle.size() < kIdleHandles) idle.push_back(std::move(h));
  }

  // A call on a pooled handle with the session's cookies and shared caches.
  template <class Setup>
  Outcome run(const std::string& url, Timeout timeout, Call& call, Setup&& setup) {
    std::unique_ptr<Handle> h;
    try {
      h = acquire();
    } catch (const std::bad_alloc&) {
      return {0, "out of memory", false};
    }
    set_common(h->easy, url, timeout, call);
    curl_easy_setopt(h->easy, CURLOPT_SHARE, share);
    CookieLines before = cookies.load_into(h->easy);
    setup(h->easy);
    Outcome out = perform(*h, call, timeout);
    cookies.merge_from(h->easy, before);
    // No pointer into this call may outlive it inside a pooled handle.
    curl_easy_reset(h->easy);
    release(std::move(h), out.clean);
    return out;
  }
};

HttpSession::HttpSession() : impl_(std::make_unique<Impl>()) {
  ensure_curl_initialised();
  impl_->share = curl_share_init();
  if (impl_->share == nullptr) throw std::bad_alloc();
  curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
  curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
  curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
  // Connections and cookies are kept per handle and by CookieJar instead: libcurl does
  // not support sharing those between concurrent threads. TLS sessions are not shared
  // either: with OpenSSL 3, two handles resuming one cached session at once race on
  // its certificate chain. Each pooled handle keeps its connection, and with it its
  // TLS session, between calls.
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

HttpSession::~HttpSession() {
  impl_->idle.clear();
  curl_share_cleanup(impl_->share);
}

HttpResponse HttpSession::get(const std::string& url, const QueryParams& query, Timeout timeout) {
  Call call;
  Outcome out = impl_->run(build_url(url, query), timeout, call,
                           [](CURL* easy) { curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L); });
  return {out.status, std::move(call.body), std::move(out.error)};
}

HttpResponse HttpSession::post_json(const std::string& url, const std::string& body,
                                    Timeout timeout) {
  Call call;
  Slist headers = json_headers({});
  Outcome out = impl_->run(url, timeout, call, [&](CURL* easy) { set_post(easy, body, headers); });
  return {out.status, std::move(call.body), std::move(out.error)};
}

DownloadResult HttpSession::download(const std::string& url, const ChunkFn& on_chunk,
                                     const ProgressFn& on_progress, Timeout timeout,
                                     const std::atomic<bool>* cancel) {
  Call call;
  call.on_chunk = &on_chunk;
  call.on_progress = &on_progress;
  call.cancel = cancel;
  call.whole_call_bounded = false;
  Outcome out = impl_->run(url, timeout, call, [](CURL* easy) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(kChunkSize));
  });
  if (out.error.empty() && (out.status < 200 || out.status >= 300)) {
    out.error = "The requested URL returned error: " + std::to_string(out.status);
  }
  return {out.status, call.received, std::move(out.error)};
}

HttpResponse http_post_once(const std::string& url, const std::string& body,
                            const std::vector<std::string>& headers, Timeout timeout) {
  ensure_curl_initialised();
  Call call;
  try {
    Handle h;
    Slist list = json_headers(headers);
    set_common(h.easy, url, timeout, call);
    set_post(h.easy, body, list);
    curl_easy_setopt(h.easy, CURLOPT_FORBID_REUSE, 1L);
    Outcome out = perform(h, call, timeout);
    return {out.status, std::move(call.body), std::move(out.error)};
  } catch (const std::bad_alloc&) {
    return {0, {}, "out of memory"};
  }
}

}  // namespace qa
