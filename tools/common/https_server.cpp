#include "common/https_server.h"

#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/json.h"

namespace qa::net {
namespace {

HttpAnswer failure(int status, std::string_view message) {
  HttpAnswer a;
  a.status = status;
  a.content_type = "application/json; charset=utf-8";
  a.body = dump_compact(Json{{"success", false}, {"message", std::string(message)}});
  return a;
}

std::string_view refusal_message(int status) {
  switch (status) {
    case 408:
      return "request timed out";
    case 413:
      return "request body too large";
    case 431:
      return "request header too large";
    case 503:
      return "server busy";
    default:
      return "bad request";
  }
}

HttpAnswer to_answer(Response r) {
  HttpAnswer a;
  a.delay = r.delay;
  if (r.action != Response::Action::respond) {
    a.drop = true;
    if (r.action == Response::Action::no_answer) a.delay = kHoldForever;
    return a;
  }
  a.status = r.status;
  a.content_type = std::move(r.content_type);
  a.headers = std::move(r.headers);
  a.body = std::move(r.body);
  a.drip = r.drip;
  a.announced_length = r.content_length;
  a.unframed = r.omit_length;
  return a;
}

LoopbackHttpServer::Handlers handlers_for(const Handler& handler) {
  LoopbackHttpServer::Handlers h;
  h.request = [&handler](const Request& request, bool) {
    Outcome o;
    o.work = [&handler, request] {
      try {
        return to_answer(handler(request));
      } catch (const std::exception& e) {
        return failure(500, e.what());
      } catch (...) {
        return failure(500, "handler failed");
      }
    };
    return o;
  };
  h.message = [](std::string, bool) {
    Outcome o;
    o.close = true;
    return o;
  };
  h.refusal = [](int status) { return failure(status, refusal_message(status)); };
  return h;
}

// Every connection counts as a stranger, so the cap on strangers is the cap on all;
// one place more lets a newcomer in to take the oldest one's place, at once.
LoopbackLimits adjusted(LoopbackLimits limits) {
  limits.max_strangers = limits.max_connections;
  limits.stranger_grace = std::chrono::milliseconds(0);
  limits.max_connections += 1;
  limits.drain = std::chrono::milliseconds(0);
  return limits;
}

}  // namespace

Response Response::json(int status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

LoopbackLimits https_server_limits() {
  LoopbackLimits limits;
  limits.keep_alive = std::chrono::seconds(30);
  limits.max_connections = 256;
  limits.local_workers = 32;
  limits.cloud_workers = 1;
  return limits;
}

HttpsServer::HttpsServer(const TlsFiles& tls, Handler handler, std::uint16_t port,
                         LoopbackLimits limits)
    : tls_(tls.server_cert, tls.server_key),
      handler_(std::move(handler)),
      server_(handlers_for(handler_), adjusted(limits), &tls_) {
  if (!server_.bind(port))
    throw std::runtime_error("HTTPS server: cannot listen on 127.0.0.1:" + std::to_string(port));
  server_.start();
}

HttpsServer::~HttpsServer() { stop(); }

std::uint16_t HttpsServer::port() const { return server_.port(); }

std::size_t HttpsServer::connection_count() const { return server_.accepted_count(); }

std::size_t HttpsServer::live_connections() const { return server_.connection_count(); }

std::size_t HttpsServer::accept_failures() const { return server_.accept_failures(); }

void HttpsServer::stop() { server_.stop(); }

}  // namespace qa::net
