#include "support/scripted_server.h"

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/temp_dir.h"
#include "support/time_scale.h"

namespace qa::test {

const net::TlsFiles& test_tls_files() {
  static const TempDir dir;
  static const net::TlsFiles files = net::ensure_tls_files((dir.path() / "tls").string());
  return files;
}

Response no_answer() {
  Response r;
  r.action = Response::Action::no_answer;
  return r;
}

Response close_connection() {
  Response r;
  r.action = Response::Action::close;
  return r;
}

Response delayed(Response r, std::chrono::milliseconds delay) {
  r.delay = delay;
  return r;
}

ScriptedServer::ScriptedServer(Response default_response) : default_(std::move(default_response)) {
  server_ = std::make_unique<net::HttpsServer>(test_tls_files(),
                                               [this](const Request& req) { return answer(req); });
}

ScriptedServer::~ScriptedServer() { stop(); }

std::string ScriptedServer::base_url() const {
  return "https://127.0.0.1:" + std::to_string(server_->port());
}

std::string ScriptedServer::url(const std::string& path) const { return base_url() + path; }

std::uint16_t ScriptedServer::port() const { return server_->port(); }

const std::string& ScriptedServer::ca_file() const { return test_tls_files().ca_cert; }

void ScriptedServer::push(Response r) {
  std::lock_guard lock(mu_);
  script_.push_back(std::move(r));
}

void ScriptedServer::push(const std::string& path, Response r) {
  std::lock_guard lock(mu_);
  by_path_[path].push_back(std::move(r));
}

void ScriptedServer::set_default(Response r) {
  std::lock_guard lock(mu_);
  default_ = std::move(r);
}

void ScriptedServer::set_handler(std::function<Response(const Request&)> handler) {
  std::lock_guard lock(mu_);
  handler_ = std::move(handler);
}

Response ScriptedServer::answer(const Request& req) {
  std::function<Response(const Request&)> handler;
  Response r;
  {
    std::lock_guard lock(mu_);
    requests_.push_back(req);
    arrived_.notify_all();
    handler = handler_;
    if (!handler) {
      auto path = by_path_.find(req.path);
      std::deque<Response>* queue =
          path != by_path_.end() && !path->second.empty() ? &path->second : &script_;
      if (queue->empty()) {
        r = default_;
      } else {
        r = std::move(queue->front());
        queue->pop_front();
      }
    }
  }
  return handler ? handler(req) : r;
}

std::vector<Request> ScriptedServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::size_t ScriptedServer::request_count() const {
  std::lock_guard lock(mu_);
  return requests_.size();
}

Request ScriptedServer::last_request() const {
  std::lock_guard lock(mu_);
  if (requests_.empty()) {
    ADD_FAILURE() << "the server got no request";
    return {};
  }
  return requests_.back();
}

bool ScriptedServer::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return arrived_.wait_for(lock, scaled(timeout), [&] { return requests_.size() >= n; });
}

void ScriptedServer::clear_requests() {
  std::lock_guard lock(mu_);
  requests_.clear();
}

void ScriptedServer::stop() { server_->stop(); }

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), old_(get_env(name_)) {
  if (value) {
    set_env(name_, *value);
  } else {
    unset_env(name_);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    set_env(name_, *old_);
  } else {
    unset_env(name_);
  }
}

}  // namespace qa::test
